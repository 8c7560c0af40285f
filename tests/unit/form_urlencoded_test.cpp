#include "url/form_urlencoded.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace verrantel::url {
namespace {

const std::string REPLACEMENT = "\xEF\xBF\xBD";

TEST(FormUrlencoded, ParsesPairs) {
    struct Case {
        std::string input;
        std::vector<QueryPair> pairs;
    };
    const Case cases[] = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"q=a+b&r=a%20b", {{"q", "a b"}, {"r", "a b"}}},
        {"a+b=%2B", {{"a b", "+"}}},
        {"p=100%&q=%4&r=%zz&s=%%41", {{"p", "100%"}, {"q", "%4"}, {"r", "%zz"}, {"s", "%A"}}},
        {"q=caf%c3%a9&r=caf\xC3\xA9", {{"q", "caf\xC3\xA9"}, {"r", "caf\xC3\xA9"}}},
        {"q=%FF&r=%E2%82&s=\xFF", {{"q", REPLACEMENT}, {"r", REPLACEMENT}, {"s", REPLACEMENT}}},
        {"q=%F0%9F%92%A9%ED%A0%80",
         {{"q", "\xF0\x9F\x92\xA9" + REPLACEMENT + REPLACEMENT + REPLACEMENT}}},
        {"&&a=1&&&b&&", {{"a", "1"}, {"b", ""}}},
        {"flag&id=7", {{"flag", ""}, {"id", "7"}}},
        {"=&=x&a==b", {{"", ""}, {"", "x"}, {"a", "=b"}}},
        {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
        {"", {}},
        {"&", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_form_urlencoded(c.input), c.pairs) << c.input;
}

TEST(FormUrlencoded, SerialisesPairs) {
    struct Case {
        std::vector<QueryPair> pairs;
        std::string output;
    };
    const Case cases[] = {
        {{{"a", "b c"}, {"a b", "c"}}, "a=b+c&a+b=c"},
        {{{"a", "+%&="}}, "a=%2B%25%26%3D"},
        {{{"*-._", "AZaz09"}}, "*-._=AZaz09"},
        {{{"k", "/:,~!'()?#"}}, "k=%2F%3A%2C%7E%21%27%28%29%3F%23"},
        {{{"k", std::string("\0\n\x7F", 3)}}, "k=%00%0A%7F"},
        {{{"q", "caf\xC3\xA9"}, {"p", "\xF0\x9F\x92\xA9"}}, "q=caf%C3%A9&p=%F0%9F%92%A9"},
        {{{"q",
           "\xFF"
           "a\xE2\x82"}},
         "q=%EF%BF%BDa%EF%BF%BD"},
        {{{"", ""}, {"", ""}}, "=&="},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serialize_form_urlencoded(c.pairs), c.output) << c.output;
}

TEST(FormUrlencoded, RoundTripNormalises) {
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"a = b &a=b&c=d%20", "a+=+b+&a=b&c=d+"},
        {"b=%2sf%2a", "b=%252sf*"},
        {"b=%%2a", "b=%25*"},
        {"a=b%2Bc&x", "a=b%2Bc&x="},
        {"q=%c3%a9", "q=%C3%A9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serialize_form_urlencoded(parse_form_urlencoded(c.input)), c.output) << c.input;
}

}  // namespace
}  // namespace verrantel::url
