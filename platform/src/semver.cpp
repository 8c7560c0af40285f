/*
 * Parses a semantic version of the form MAJOR.MINOR.PATCH with an optional pre-release after '-'
 * and optional build metadata after '+'. Build metadata is split off at the first '+', then the
 * pre-release at the first '-' of what remains, so a hyphen inside either part stays in it. The
 * remaining core must be three plain decimal numbers. Every failure returns a message that quotes
 * the whole input.
 */
#include <charconv>

#include "verrantel/platform/context.h"

namespace verrantel::platform {

namespace {

// The characters allowed in a pre-release or build identifier: ASCII letters, digits and '-'.
bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones of a
// pre-release without leading zeros.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    // An empty part, as in "1.2.3-" or "1.2.3+", is rejected here.
    if (text.empty()) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty()) {
            return false;
        }
        bool numeric = true;
        for (char c : part) {
            if (!is_identifier_char(c)) {
                return false;
            }
            numeric = numeric && c >= '0' && c <= '9';
        }
        // Only all-digit identifiers are checked, and only when asked: "01" fails in a
        // pre-release, while "0a" and a build's "001" pass.
        if (numeric_without_leading_zero && numeric && part.size() > 1 && part[0] == '0') {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

bool parse_number(std::string_view text, std::uint64_t& out) {
    // Leading zeros are refused before conversion: "0" passes, "01" does not.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

Expected<SemVer, std::string> SemVer::parse(std::string_view text) {
    const auto invalid = [&](const char* why) {
        return Unexpected(std::string("invalid semantic version \"") + std::string(text) +
                          "\": " + why);
    };
    SemVer version;
    std::string_view rest = text;
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        if (!valid_identifiers(rest.substr(plus + 1), false)) {
            return invalid("bad build metadata");
        }
        // For "1.0.0-rc.1+build.5" build is "build.5" and the rest "1.0.0-rc.1"; the pre-release
        // step then gives "rc.1" and leaves "1.0.0".
        version.build = std::string(rest.substr(plus + 1));
        rest = rest.substr(0, plus);
    }
    if (const std::size_t minus = rest.find('-'); minus != std::string_view::npos) {
        if (!valid_identifiers(rest.substr(minus + 1), true)) {
            return invalid("bad pre-release part");
        }
        version.pre_release = std::string(rest.substr(minus + 1));
        rest = rest.substr(0, minus);
    }
    const std::size_t dot1 = rest.find('.');
    // dot2 stays npos when there is no first dot, so a single missing dot is enough to fail.
    const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : rest.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) {
        return invalid("expected MAJOR.MINOR.PATCH");
    }
    if (!parse_number(rest.substr(0, dot1), version.major) ||
        !parse_number(rest.substr(dot1 + 1, dot2 - dot1 - 1), version.minor) ||
        !parse_number(rest.substr(dot2 + 1), version.patch)) {
        return invalid("a version number is not a plain decimal number");
    }
    return version;
}

}  // namespace verrantel::platform
