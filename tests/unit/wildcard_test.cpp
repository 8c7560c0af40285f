/*
 * Tests WildcardPattern and SemVer::parse. A pattern must match the entire text, case-sensitively:
 * "*" matches any run, "?" matches one character (a two-byte UTF-8 character counts as one), and
 * brackets give a set, with "!" to negate and "a-z" ranges. Copies keep the pattern text and how
 * it matches. Unclosed brackets or a reversed range throw FatalError. A rejected version string's
 * error message quotes the input.
 */
#include "verrantel/platform/wildcard.h"

#include <gtest/gtest.h>

#include "verrantel/platform/context.h"
#include "verrantel/support/fatal.h"

namespace verrantel::platform {
namespace {

TEST(WildcardPattern, MatchesTheWholeText) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // For "a*c" against "abcbc", the star cannot stop at the first "c": the match has to reach the
    // end, so the star takes "bcb".
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "MAIN", false},
        {"main", "main2", false},
        {"main", "mai", false},
        {"main", " main", false},
        {"main", "", false},
        {"", "", true},
        {"*", "", true},
        {"*", "any label at all", true},
        {"win-*", "win-", true},
        {"win-*", "win-12", true},
        {"win-*", "win", false},
        {"*-log", "a-b-log", true},
        {"a*c", "abcbc", true},  // the star must give back characters
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbYcZ", false},
        {"**", "x", true},
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"?", "\xc3\xa9", true},  // one character of two bytes
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[!abc]", "b", false},
        {"[!abc]", "d", true},
        {"[a-z]x", "qx", true},
        {"[a-z]x", "Qx", false},
        {"[]]", "]", true},
        {"[!]]", "a", true},
        {"[*]", "*", true},
        {"[*]", "a", false},
        {"https://*.example.com/*", "https://a.example.com/page", true},
        {"https://*.example.com/*", "https://example.com/page", false},
    };
    for (const Case& c : cases) {
        // The pattern and text go into the failure message so the failing case is named.
        EXPECT_EQ(WildcardPattern(c.pattern).matches(c.text), c.matches)
            << '"' << c.pattern << "\" against \"" << c.text << '"';
    }
}

TEST(WildcardPattern, CopiesMatchAlike) {
    const WildcardPattern original("w?n-[0-9]*");
    const WildcardPattern copy = original;
    EXPECT_EQ(copy.pattern(), "w?n-[0-9]*");
    EXPECT_TRUE(copy.matches("win-7x"));
    EXPECT_FALSE(copy.matches("win-x7"));
}

TEST(WildcardPattern, InvalidPatternsAreFatal) {
    // Each of these either lacks a closing "]" or has a range that runs backwards; construction
    // alone must throw.
    for (const char* pattern : {"[abc", "[", "[!", "main[", "[z-a]"}) {
        EXPECT_THROW(WildcardPattern{pattern}, FatalError) << pattern;
    }
}

TEST(SemVer, ParsesSemanticVersions) {
    const auto plain = SemVer::parse("0.1.0");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (SemVer{0, 1, 0, "", ""}));
    const auto full = SemVer::parse("12.0.345-rc.1+build.5");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (SemVer{12, 0, 345, "rc.1", "build.5"}));

    // These are refused: a missing or extra part, a leading zero (including "01" as a numeric
    // pre-release identifier), an empty identifier, a sign, and a number above the 64-bit range.
    for (const char* bad :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "a.b.c", "1.2.3-", "1.2.3+", "1.2.3-01",
          "1.2.3-a..b", "1.2.-3", "-1.2.3", "99999999999999999999.0.0"}) {
        const auto parsed = SemVer::parse(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_NE(parsed.error().find(bad), std::string::npos) << parsed.error();
    }
}

}  // namespace
}  // namespace verrantel::platform
