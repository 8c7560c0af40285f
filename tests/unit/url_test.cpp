// The URL parser beyond the conformance data: paths that data does not
// reach without a base, failure reasons, ill-formed UTF-8, replacing and
// removing the query, and inputs far longer than any real link.
#include "url/url.h"

#include <gtest/gtest.h>

#include <string>

#include "url/host.h"

namespace verrantel::url {
namespace {

std::string href_of(std::string_view input) {
    const auto url = parse(input);
    return url ? url->href() : "<failure>";
}

TEST(UrlParse, NormalisesSpecialUrls) {
    struct Case {
        const char* input;
        const char* href;
    };
    const Case cases[] = {
        {"HTTPS://Example.COM:443?Q#F", "https://example.com/?Q#F"},
        {"http://h:0000000000000000000000080/", "http://h/"},
        {"https://h:80/", "https://h:80/"},
        {"http://h/a/b/..", "http://h/a/"},
        {"http://h/a/b/../", "http://h/a/"},
        {"http://h/a/./b/.", "http://h/a/b/"},
        {"http://h/a/%2E%2e/b/%2e", "http://h/b/"},
        {"http://h/../../..", "http://h/"},
        {"http:\\\\h\\a\\..\\b?c\\d", "http://h/b?c\\d"},
        {"http://a@b:c@h/", "http://a%40b:c@h/"},
        {"http://a:b:c@h/", "http://a:b%3Ac@h/"},
        {"http://h/\xC3\xA9 x?\xC3\xA9 x'#\xC3\xA9 x",
         "http://h/%C3%A9%20x?%C3%A9%20x%27#%C3%A9%20x"},
        {"http://%41.%e2%80%a0.com/", "http://a.xn--lvg.com/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"file://localhost/etc/../x", "file:///x"},
        {"file:///C|/a/../..", "file:///C:/"},
        {"file://C:/x", "file:///C:/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(href_of(c.input), c.href) << c.input;
}

TEST(UrlParse, ReportsWhyItFailed) {
    struct Case {
        const char* input;
        ParseError error;
    };
    const Case cases[] = {
        {"example.com/?a=1", ParseError::missing_scheme},
        {"//example.com/", ParseError::missing_scheme},
        {"http", ParseError::missing_scheme},
        {"1http://h/", ParseError::missing_scheme},
        {"http://", ParseError::missing_host},
        {"https://user@/x", ParseError::missing_host},
        {"http://:80/", ParseError::missing_host},
        {"http://a b/", ParseError::invalid_host},
        {"http://[::1/", ParseError::invalid_host},
        {"http://1.2.3.256/", ParseError::invalid_host},
        {"http://18446744073709551617/", ParseError::invalid_host},  // 2^64 + 1
        {"http://h:65536/", ParseError::invalid_port},
        {"http://h:99999999999999999999999/", ParseError::invalid_port},
        {"http://h:8o/", ParseError::invalid_port},
    };
    for (const Case& c : cases) {
        const auto url = parse(c.input);
        ASSERT_FALSE(url.has_value()) << c.input << " gave " << url->href();
        EXPECT_EQ(url.error(), c.error) << c.input;
    }
}

TEST(UrlParse, ReadsIllFormedUtf8AsReplacementCharacters) {
    struct Case {
        std::string input;
        const char* href;
    };
    const Case cases[] = {
        {"http://h/\xFF", "http://h/%EF%BF%BD"},
        {"http://h/?\xE2\x82#\xC0\xAF", "http://h/?%EF%BF%BD#%EF%BF%BD%EF%BF%BD"},
        {"http://h/\xED\xA0\x80x", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BDx"},
        {"http://u\xFF@h/", "http://u%EF%BF%BD@h/"},
        {"foo:\xFF", "foo:%EF%BF%BD"},
        {"http://h\xFF/", "<failure>"},  // U+FFFD is no valid host character
        {std::string("http://h/a\0b", 12), "http://h/a%00b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(href_of(c.input), c.href) << c.input;
}

TEST(UrlQuery, ReplacedFromPairsBeforeTheFragment) {
    auto url = parse("https://h/p?utm=1#top");
    ASSERT_TRUE(url.has_value());
    const QueryPair pairs[] = {{"a b", "c&d"}, {"", ""}, {"\xC3\xA9", "/"}};
    url->set_query_pairs(pairs);
    EXPECT_EQ(url->href(), "https://h/p?a+b=c%26d&=&%C3%A9=%2F#top");

    url->set_query_pairs({});
    EXPECT_EQ(url->query(), "");
    EXPECT_EQ(url->href(), "https://h/p?#top");

    url->remove_query();
    EXPECT_FALSE(url->query().has_value());
    EXPECT_EQ(url->href(), "https://h/p#top");
}

// An opaque path keeps blanks before a "?" or "#", but blanks at the end of
// the text are trimmed by the parser: removing the query must drop them
// itself, or the serialised URL would parse back to another one.
TEST(UrlQuery, RemovedFromAnOpaquePathThatEndsInBlanks) {
    struct Case {
        const char* input;
        const char* href;
    };
    const Case cases[] = {
        {"a:b ?c", "a:b"},
        {"a:b \t ?c", "a:b"},
        {"a:b c  ?", "a:b c"},
        {"a: ?c", "a:"},
        {"a:b ?c#d", "a:b #d"},  // the fragment keeps the blank inside
        {"a:/b ?c", "a:/b%20"},  // not an opaque path: the blank is escaped
        {"http://h/b ?c", "http://h/b%20"},
    };
    for (const Case& c : cases) {
        auto url = parse(c.input);
        ASSERT_TRUE(url.has_value()) << c.input;
        url->remove_query();
        EXPECT_EQ(url->href(), c.href) << c.input;
        EXPECT_EQ(href_of(url->href()), url->href()) << c.input;
    }
}

TEST(UrlQuery, AddedToAUrlWithoutOne) {
    auto url = parse("http://h");
    ASSERT_TRUE(url.has_value());
    EXPECT_FALSE(url->query().has_value());
    const QueryPair pairs[] = {{"k", "v"}};
    url->set_query_pairs(pairs);
    EXPECT_EQ(url->href(), "http://h/?k=v");
}

TEST(UrlParse, HandlesLinksFarLongerThanReal) {
    constexpr int SEGMENTS = 200000;
    std::string deep = "http://h/";
    for (int i = 0; i < SEGMENTS; ++i)
        deep += "a/";
    for (int i = 0; i < SEGMENTS + 5; ++i)
        deep += "../";
    deep += "end";
    EXPECT_EQ(href_of(deep), "http://h/end");

    const std::string label(300000, 'x');
    const std::string query(300000, 'q');
    EXPECT_TRUE(href_of("http://" + label + ".COM/?" + query) ==
                "http://" + label + ".com/?" + query);
}

TEST(HostParse, NamesTheReasonOfAFailure) {
    struct Case {
        const char* input;
        HostError error;
    };
    const Case cases[] = {
        {"example.09", HostError::invalid_ipv4},  // ends in a number: must be IPv4
        {"foo.0x", HostError::invalid_ipv4},
        {"1.2.3.4.5", HostError::invalid_ipv4},
        {"a<b", HostError::forbidden_code_point},
        {"a%25b", HostError::forbidden_code_point},  // "%" once decoded
        {"a\xEF\xBC\x85"
         "b",
         HostError::forbidden_code_point},  // full-width "%" maps to "%"
        {"[1::2::3]", HostError::invalid_ipv6},
        {"[::1", HostError::invalid_ipv6},
        {"xn--a", HostError::invalid_domain},
        {"\xE2\x80\x8D.example", HostError::invalid_domain},  // a lone zero-width joiner
        {"%C2%AD", HostError::invalid_domain},                // maps to nothing
    };
    for (const Case& c : cases) {
        const auto host = parse_host(c.input);
        ASSERT_FALSE(host.has_value()) << c.input << " gave " << host->serialized;
        EXPECT_EQ(host.error(), c.error) << c.input;
    }
}

TEST(HostParse, LongLabels) {
    // No DNS length limit: an ASCII label of any length stays as it is.
    const std::string ascii(100000, 'a');
    ASSERT_TRUE(parse_host(ascii).has_value());
    EXPECT_EQ(parse_host(ascii)->serialized, ascii);

    // A non-ASCII label is Punycode-encoded; ICU encodes at most 1000 code
    // points per label and refuses longer ones, which then fail.
    std::string short_label;
    std::string long_label;
    for (int i = 0; i < 63; ++i)
        short_label += "\xC3\xA9";
    for (int i = 0; i < 5000; ++i)
        long_label += "\xC3\xA9";
    const auto encoded = parse_host(short_label + ".com");
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(encoded->serialized, "xn--9ca" + std::string(62, 'a') + ".com");
    const auto refused = parse_host(long_label + ".com");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), HostError::invalid_domain);
}

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Long domains go to ICU in pieces; the result must be the one-call result.
TEST(HostParse, LongDomainsConvertAsAWhole) {
    const std::string filler = repeated("a.", 2000);  // several pieces long
    const std::string arabic = "\xD9\x8A";            // U+064A, right-to-left

    const auto labels = parse_host(repeated("b\xC3\xBC"
                                            "cher.",
                                            1000) +
                                   "com");
    ASSERT_TRUE(labels.has_value());
    EXPECT_TRUE(labels->serialized == repeated("xn--bcher-kva.", 1000) + "com")
        << labels->serialized.substr(0, 100);

    // Right-to-left text anywhere puts every label under the Bidi rule.
    const auto rtl_first = parse_host(arabic + "." + filler + "com");
    ASSERT_TRUE(rtl_first.has_value());
    EXPECT_TRUE(rtl_first->serialized == "xn--mhb." + filler + "com")
        << rtl_first->serialized.substr(0, 100);
    EXPECT_FALSE(parse_host(arabic + "." + filler + "1a").has_value());
    EXPECT_FALSE(parse_host("1a." + filler + arabic).has_value());
    EXPECT_FALSE(parse_host("1a." + filler + "xn--mhb").has_value());
    EXPECT_TRUE(parse_host("1a." + filler + "\xC3\xA9").has_value());  // no right-to-left text

    // A refused label in any piece refuses the domain.
    EXPECT_FALSE(parse_host(filler +
                            "a\xE2\x80\x8D"
                            "b." +
                            filler)
                     .has_value());
    EXPECT_FALSE(parse_host(filler + "xn--a." + filler).has_value());
}

}  // namespace
}  // namespace verrantel::url
