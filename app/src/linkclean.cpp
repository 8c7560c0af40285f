/*
 * Strips tracking pairs from the query of a captured web link. clean_url trims the text, lets
 * may_name_web_scheme reject non-web schemes before anything is copied, repairs the UTF-8, parses
 * it as a URL, drops each pair that is_tracking_param flags and writes the query back. Names are
 * lower-cased by to_lower, which uses ICU's root-locale mapping for non-ASCII text and falls back
 * to ASCII lowering when ICU cannot be used.
 */
#include "linkclean.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "url/form_urlencoded.h"
#include "url/url.h"
#include "verrantel/support/utf8.h"
#include "white_space.h"

namespace verrantel {

namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    });
    return out;
}

// The full Unicode lower-case mapping of the root locale (""), without any
// language's tailoring: the user's locale must not turn "I" into a dotless i.
std::string to_lower(std::string_view text) {
    if (is_ascii(text))
        return ascii_lower(text);
    const std::string valid = utf8::to_valid(text);
    // ICU takes int32_t lengths, so a text past this bound is only ASCII-lowered.
    if (valid.size() > static_cast<std::size_t>(INT32_MAX / 4))
        return ascii_lower(valid);  // beyond ICU's string lengths; no real name is that long
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(valid.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0,
                              icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())),
                              sink, nullptr, status);
    if (U_FAILURE(status))
        return ascii_lower(valid);
    return out;
}

}  // namespace

bool may_name_web_scheme(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20)
        ++i;
    std::string scheme;
    // At most six characters are collected; "https" has five, so a longer scheme can never match.
    // Example: "  HTTPS:x" skips two spaces, collects "HTTPS", and at ':' its lower form is
    // "https".
    for (; i < text.size() && scheme.size() <= 5; ++i) {
        const char c = text[i];
        if (c == ':') {
            const std::string lower = ascii_lower(scheme);
            return lower == "http" || lower == "https";
        }
        if (c != '\t' && c != '\n' && c != '\r')
            scheme.push_back(c);
    }
    return false;
}

bool is_tracking_param(std::string_view name) {
    const std::string lower = to_lower(name);
    for (const std::string_view prefix : TRACKING_PREFIXES) {
        if (lower.starts_with(prefix))
            return true;
    }
    for (const std::string_view known : TRACKING_PARAMS) {
        if (lower.size() == known.size() && lower == known)
            return true;
    }
    return false;
}

std::optional<std::string> clean_url(std::string_view text) {
    const std::string_view text_trimmed = trim_white_space(text);
    if (!may_name_web_scheme(text_trimmed))
        return std::nullopt;
    const std::string trimmed = utf8::to_valid(text_trimmed);
    auto link = url::parse(trimmed);
    if (!link)
        return std::nullopt;
    if (link->scheme() != "http" && link->scheme() != "https")
        return std::nullopt;
    std::vector<url::QueryPair> pairs = url::parse_form_urlencoded(link->query().value_or(""));
    // A link with no query pairs has nothing to clean.
    if (pairs.empty())
        return std::nullopt;
    std::erase_if(pairs, [](const url::QueryPair& pair) { return is_tracking_param(pair.name); });
    link->set_query_pairs(pairs);
    if (link->query()->empty())
        link->remove_query();
    std::string cleaned = link->href();
    // No tracking pair removed and the encoding unchanged, so no variant is offered.
    if (cleaned == trimmed)
        return std::nullopt;
    return cleaned;
}

}  // namespace verrantel
