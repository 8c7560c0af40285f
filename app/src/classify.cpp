#include "classify.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <string>

#include "pattern.h"
#include "verrantel/support/utf8.h"
#include "white_space.h"

namespace verrantel {

namespace {

// Whether the pattern matches anywhere in the text. The classifier never
// fails: a search that the engine gives up on (only a resource limit, on an
// enormous text, can make it) counts as no match, which at worst files a text
// that is kept anyway under a later category.
template <const std::string_view& Source>
bool matches(const Utf8Text& text) {
    const Expected<bool, std::string> found = shared_pattern<Source>().search(text);
    return found.has_value() && *found;
}

bool is_ascii_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Three or six hex digits after an optional "#"; without the "#" at least one
// of them must be a letter, so that plain numbers stay numbers.
bool is_colour(std::string_view t) {
    const bool hash = t.starts_with('#');
    const std::string_view h = hash ? t.substr(1) : t;
    if (h.empty()) {
        return false;
    }
    if (!std::all_of(h.begin(), h.end(), is_ascii_hex_digit)) {
        return false;
    }
    if (h.size() != 3 && h.size() != 6) {
        return false;
    }
    return hash || std::any_of(h.begin(), h.end(), is_ascii_letter);
}

// The text by the Unicode lower-case mapping (KELVIN SIGN becomes k).
std::string to_lower_case(std::string_view text) {
    std::string lower;
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::decode(text, pos);
        utf8::append(lower, static_cast<char32_t>(u_tolower(static_cast<UChar32>(d.code_point))));
        pos += d.length;
    }
    return lower;
}

// Whether the last label of a dotted name, lower-cased, is a file extension.
bool has_file_extension(std::string_view name) {
    const std::string last_label = to_lower_case(name.substr(name.rfind('.') + 1));
    return std::find(FILE_EXTENSIONS.begin(), FILE_EXTENSIONS.end(), last_label) !=
           FILE_EXTENSIONS.end();
}

}  // namespace

std::string_view classify_text(std::string_view text) {
    const Utf8Text t(trim_white_space(text));
    if (matches<URL_RE>(t)) {
        return "url";
    }
    if (matches<EMAIL_RE>(t)) {
        return "email";
    }
    if (matches<IP_RE>(t)) {
        return "ip";
    }
    if (matches<DOMAIN_RE>(t) && !has_file_extension(t.view())) {
        return "url";
    }
    if (is_colour(t.view())) {
        return "color";
    }
    if (matches<NUMBER_RE>(t)) {
        return "number";
    }
    if (matches<PHONE_RE>(t)) {
        return "phone";
    }
    if (matches<EQUATION_RE>(t)) {
        return "equation";
    }
    if (looks_like_code(t.view())) {
        return "code";
    }
    return "text";
}

bool looks_like_code(std::string_view text) {
    return std::any_of(CODE_HINTS.begin(), CODE_HINTS.end(), [&](std::string_view hint) {
        return text.find(hint) != std::string_view::npos;
    });
}

}  // namespace verrantel
