#include "linkclean.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <optional>
#include <string>

namespace verrantel {
namespace {

const std::string BASE = "https://example.com/path";

TEST(CleanUrl, RemovesTrackingPairsAndReencodesTheQuery) {
    struct Case {
        std::string tail;      // query and fragment of the captured link
        std::string expected;  // the same for the result; "-" for no result
    };
    const Case cases[] = {
        {"?a=1&utm_source=news&b=2", "?a=1&b=2"},
        {"?fbclid=abc", ""},
        {"?gclid=abc#top", "#top"},
        {"?a=1&utm_medium=mail#top", "?a=1#top"},
        {"?q=a%20b&gclid=x", "?q=a+b"},
        {"?q=a%20b", "?q=a+b"},
        {"?q=a+b&page=2", "-"},
        {"?UTM_Source=x&id=7", "?id=7"},
        {"?%75tm_source=x&id=7", "?id=7"},
        {"?utm+source=x&utm_%20=y&id=7", "?utm+source=x&id=7"},
        {"?Fbclid=1&fbclid2=1", "?fbclid2=1"},
        {"?_ga=1&_ga_xyz=2&__hstc=3", "?_ga_xyz=2"},
        {"?flag&id=7", "?flag=&id=7"},
        {"?a=1&a=2&utm_id=3", "?a=1&a=2"},
        {"?q=caf%c3%a9", "?q=caf%C3%A9"},
        {"?next=/a/b", "?next=%2Fa%2Fb"},
        {"?q=%FF", "?q=%EF%BF%BD"},
        {"?q=100%", "?q=100%25"},
        {"?q=a%2Bb", "-"},
        {"?a=1&&b=2&", "?a=1&b=2"},
        {"?utm_source=x&fbclid=y#a?b=c", "#a?b=c"},
        {"", "-"},
        {"?", "-"},
        {"?&", "-"},
        {"?&&&", "-"},
        {"#?a=1", "-"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> cleaned = clean_url(BASE + c.tail);
        if (c.expected == "-")
            EXPECT_EQ(cleaned, std::nullopt) << c.tail;
        else
            EXPECT_EQ(cleaned, BASE + c.expected) << c.tail;
    }
}

TEST(CleanUrl, GivesNothingForTextsThatAreNotHttpLinks) {
    const std::string texts[] = {
        "example.com/?utm_source=x",
        "www.example.com/page?fbclid=1",
        "/path?utm_source=x",
        "ftp://example.com/f?utm_source=x",
        "mailto:a@example.com?subject=hi&utm_source=x",
        "ws://example.com/?utm_source=x",
        "https://exa mple.com/?utm_source=x",
        "https://example.com:99999/?utm_source=x",
        "https://[::1/?utm_source=x",
        "http://?utm_source=x",
        "",
        "   ",
        "just some words?utm_source=x",
        "httpx://example.com/?utm_source=x",
        "http+s://example.com/?utm_source=x",
        "\xE2\x80\x8Bhttp://example.com/?utm_source=x",  // U+200B: no control, no space
        "1http://example.com/?utm_source=x",
        "\xFF\xFE\xFD",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(clean_url(text), std::nullopt) << text;
}

TEST(CleanUrl, ComparesWithTheTrimmedText) {
    // White space alone never makes a result; the result is trimmed.
    EXPECT_EQ(clean_url(" \t" + BASE + "?a=1\n\xE3\x80\x80"), std::nullopt);
    EXPECT_EQ(clean_url("\xC2\xA0" + BASE + "?a=1&gclid=2 "), BASE + "?a=1");
    // U+200B is not white space: the parser escapes it in the query.
    EXPECT_EQ(clean_url(BASE + "?a=1\xE2\x80\x8B"), BASE + "?a=1%E2%80%8B");
}

TEST(CleanUrl, NormalisesTheRestOfTheLink) {
    struct Case {
        const char* text;
        const char* cleaned;
    };
    const Case cases[] = {
        {"HTTPS://Example.COM/path?a=1", "https://example.com/path?a=1"},
        {"https://example.com?a=1", "https://example.com/?a=1"},
        {"https://example.com:443/p?a=1", "https://example.com/p?a=1"},
        {"http://example.com/a b/../c?a=1", "http://example.com/c?a=1"},
        {"https://b\xC3\xBC"
         "cher.example/?a=1",
         "https://xn--bcher-kva.example/?a=1"},
        {"https://example.com/p?a=1 and more words", "https://example.com/p?a=1+and+more+words"},
        {"https://example.com/p?a=1&utm_source=x and more words", "https://example.com/p?a=1"},
        {"https://example.com/p?a=\xFF&utm_source=x", "https://example.com/p?a=%EF%BF%BD"},
        // The parser skips leading control characters and drops tabs and
        // newlines anywhere, also inside the scheme.
        {"\x01\x1F ht\ttP\nS\r:\t//example.com/p?a=1&gclid=2", "https://example.com/p?a=1"},
        {"\x01h\nttp://example.com/p?a=1", "http://example.com/p?a=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clean_url(c.text), c.cleaned) << c.text;
}

TEST(IsTrackingParam, MatchesPrefixesAndWholeNames) {
    struct Case {
        const char* name;
        bool tracking;
    };
    const Case cases[] = {
        {"utm_source", true},
        {"utm_", true},  // a name equal to a prefix
        {"__hs", true},
        {"__hstc", true},
        {"vero_id", true},
        {"fbclid", true},
        {"trk_sid", true},
        {"_ga", true},
        {"FbClId", true},
        {"UTM_CAMPAIGN", true},
        {"_ga_xyz", false},  // a longer name that begins with a whole name
        {"fbclid2", false},
        {"xutm_source", false},
        {"utm", false},
        {"gclid ", false},
        {"", false},
        {"page", false},
        {"MKT_TO\xE2\x84\xAA", true},  // KELVIN SIGN lower-cases to "k"
        {"UTM\xEF\xBC\xBFx", false},   // a full-width low line is not "_"
        {"FBCL\xC4\xB0"
         "D",
         false},  // U+0130 lower-cases to "i" and a dot above
        {"\xFF"
         "utm_source",
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_tracking_param(c.name), c.tracking) << c.name;
}

TEST(IsTrackingParam, IgnoresTheUsersLocale) {
    // Turkish rules would lower-case U+0130 to a plain "i" and "I" to a
    // dotless one.
    const icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    const bool dotted = is_tracking_param(
        "FBCL\xC4\xB0"
        "D");
    const bool dotless = is_tracking_param(
        "GCL\xC3\x8D"
        "D");  // non-ASCII name with "I"
    const bool plain = is_tracking_param(
        "\xC3\xA9"
        "FBCLID");
    const bool with_capital_i = is_tracking_param("MIBEXTID\xC3\xA9");
    const bool prefix_with_capital_i = is_tracking_param("PIWIK_\xC3\xA9");
    icu::Locale::setDefault(before, status);
    EXPECT_FALSE(dotted);
    EXPECT_FALSE(dotless);
    EXPECT_FALSE(plain);
    EXPECT_FALSE(with_capital_i);
    EXPECT_TRUE(prefix_with_capital_i);
}

}  // namespace
}  // namespace verrantel
