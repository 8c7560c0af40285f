// The URL parser and the host parser against the web-platform-tests URL data
// (tests/data/wpt-url, see its README).
//
// urltestdata.json: an entry is applicable when its input is parsed without a
// base URL -- its base is null or absent, or "about:blank", which cannot take
// part in resolving: its scheme is not special and its path is opaque, so any
// input that does not start with "#" fails or parses as without a base, and
// one that starts with "#" yields an "about:blank#..." URL, excluded below --
// and its expected result is a URL of a special scheme or a failure. Entries
// with any other base test resolution against a base URL, which this parser
// does not do. toascii.json: every entry applies; one of them ICU decides
// otherwise (see is_known_icu_bidi_divergence).
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "url/host.h"
#include "url/url.h"

namespace verrantel::url {
namespace {

using Json = nlohmann::json;

int surrogate_at(const std::string& text, std::size_t pos) {
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u')
        return 0;
    const unsigned value = std::stoul(text.substr(pos + 2, 4), nullptr, 16);
    if (value >= 0xD800 && value <= 0xDBFF)
        return 1;  // high
    if (value >= 0xDC00 && value <= 0xDFFF)
        return 2;  // low
    return 0;
}

// The data holds script strings, some with unpaired UTF-16 surrogates; a
// script hands the parser U+FFFD for each of them, and so does this.
std::string replace_lone_surrogates(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        const int kind = surrogate_at(text, i);
        if (kind == 1 && surrogate_at(text, i + 6) == 2) {
            out.append(text, i, 12);
            i += 12;
        } else if (kind != 0) {
            out += "\\uFFFD";
            i += 6;
        } else {
            out.append(text, i, 2);  // any other escape, "\\" included
            i += 2;
        }
    }
    return out;
}

Json load(const std::string& name) {
    std::ifstream in(std::string(VERRANTEL_TESTDATA_DIR) + "/wpt-url/" + name);
    if (!in)
        throw std::runtime_error("cannot open " + name);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Json::parse(replace_lone_surrogates(text));
}

// The components as a script's URL object shows them.
std::map<std::string, std::string> components(const Url& url) {
    const std::string port = url.port() ? std::to_string(*url.port()) : "";
    const std::string hostname = url.host().value_or("");
    const auto prefixed = [](const char* mark, const std::optional<std::string>& part) {
        return part && !part->empty() ? mark + *part : std::string();
    };
    return {
        {"href", url.href()},
        {"protocol", url.scheme() + ":"},
        {"username", url.username()},
        {"password", url.password()},
        {"host", port.empty() ? hostname : hostname + ":" + port},
        {"hostname", hostname},
        {"port", port},
        {"pathname", url.path()},
        {"search", prefixed("?", url.query())},
        {"hash", prefixed("#", url.fragment())},
    };
}

bool parsed_without_base(const Json& entry) {
    return !entry.contains("base") || entry["base"].is_null() || entry["base"] == "about:blank";
}

bool expects_failure(const Json& entry) {
    return entry.value("failure", false);
}

bool expects_special(const Json& entry) {
    const std::string protocol = entry.value("protocol", "");
    return is_special_scheme(protocol.substr(0, protocol.size() - 1));
}

// Checks the entry; true when every expectation holds.
bool check_entry(const Json& entry) {
    const std::string input = entry["input"];
    const auto result = parse(input);
    if (expects_failure(entry)) {
        EXPECT_FALSE(result.has_value()) << input << " gave " << result->href();
        return !result.has_value();
    }
    EXPECT_TRUE(result.has_value()) << input;
    if (!result)
        return false;
    bool ok = true;
    for (const auto& [name, actual] : components(*result)) {
        const std::string expected = entry[name];
        EXPECT_EQ(actual, expected) << name << " of " << input;
        ok = ok && actual == expected;
    }
    return ok;
}

TEST(UrlConformance, AbsoluteUrlsOfSpecialSchemesAndFailures) {
    int applicable = 0;
    int passed = 0;
    for (const Json& entry : load("urltestdata.json")) {
        if (!entry.is_object() || !parsed_without_base(entry))
            continue;
        if (!expects_failure(entry) && !expects_special(entry))
            continue;
        ++applicable;
        passed += check_entry(entry) ? 1 : 0;
    }
    std::cout << "urltestdata.json: " << passed << " / " << applicable
              << " applicable entries passed\n";
    EXPECT_EQ(passed, applicable);
    EXPECT_GT(applicable, 0);
}

TEST(UrlConformance, AbsoluteUrlsOfOtherSchemes) {
    int applicable = 0;
    int passed = 0;
    for (const Json& entry : load("urltestdata.json")) {
        if (!entry.is_object() || !parsed_without_base(entry))
            continue;
        if (expects_failure(entry) || expects_special(entry))
            continue;
        if (entry["href"].get<std::string>().starts_with("about:blank#"))
            continue;  // resolved against the base
        ++applicable;
        passed += check_entry(entry) ? 1 : 0;
    }
    std::cout << "urltestdata.json, other schemes: " << passed << " / " << applicable
              << " passed\n";
    EXPECT_EQ(passed, applicable);
    EXPECT_GT(applicable, 0);
}

// ICU's Bidi check requires every label of a domain that holds a right-to-
// left label to begin with a letter, so it refuses "1.\u064A", whose first
// label is the digit "1"; the data accepts it. Counted as not passed.
bool is_known_icu_bidi_divergence(const std::string& input) {
    return input == "1.\u064A";
}

TEST(UrlConformance, HostsToAscii) {
    int applicable = 0;
    int passed = 0;
    int divergent = 0;
    for (const Json& entry : load("toascii.json")) {
        if (!entry.is_object())
            continue;
        ++applicable;
        const std::string input = entry["input"];
        const auto host = parse_host(input);
        const auto url = parse("https://" + input + "/x");
        if (is_known_icu_bidi_divergence(input)) {
            ++divergent;
            EXPECT_FALSE(host.has_value()) << "ICU now accepts " << input << ": count it as passed";
            continue;
        }
        if (entry["output"].is_null()) {
            EXPECT_FALSE(host.has_value()) << input << " gave " << host->serialized;
            EXPECT_FALSE(url.has_value()) << input;
            passed += !host && !url ? 1 : 0;
            continue;
        }
        const std::string expected = entry["output"];
        EXPECT_TRUE(host.has_value()) << input;
        EXPECT_TRUE(url.has_value()) << input;
        if (!host || !url)
            continue;
        EXPECT_EQ(host->serialized, expected) << input;
        EXPECT_EQ(url->host(), expected) << input;
        passed += host->serialized == expected && url->host() == expected ? 1 : 0;
    }
    std::cout << "toascii.json: " << passed << " / " << applicable << " entries passed, "
              << divergent << " known divergence of ICU's Bidi check\n";
    EXPECT_EQ(passed + divergent, applicable);
    EXPECT_EQ(divergent, 1);
}

}  // namespace
}  // namespace verrantel::url
