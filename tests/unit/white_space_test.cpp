#include "white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace verrantel {
namespace {

// Every code point of the White_Space property, as UTF-8.
const char* const WHITE_SPACE[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

TEST(WhiteSpace, TrimsEachOfThe25CodePointsAtBothEnds) {
    ASSERT_EQ(std::size(WHITE_SPACE), 25u);
    for (const char* ws : WHITE_SPACE) {
        const std::string text = std::string(ws) + ws + "a" + ws + "b" + ws;
        EXPECT_EQ(trim_white_space(text), std::string("a") + ws + "b") << text;
        EXPECT_TRUE(contains_white_space(text));
    }
}

TEST(WhiteSpace, KeepsNeighboursThatAreNotWhiteSpace) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"\xE2\x80\x8B"
         "a\xE2\x80\x8B",
         "\xE2\x80\x8B"
         "a\xE2\x80\x8B"},  // U+200B zero-width space
        {"\xEF\xBB\xBF"
         "a",
         "\xEF\xBB\xBF"
         "a"},  // U+FEFF byte-order mark
        {"\xE1\xA0\x8E"
         "a",
         "\xE1\xA0\x8E"
         "a"},                               // U+180E (no longer space)
        {"a\xE2\x80\x8C", "a\xE2\x80\x8C"},  // U+200C
        {"\x1F"
         "a",
         "\x1F"
         "a"},  // a control that is not space
        {"  ", ""},
        {"", ""},
        {" \xFF ", "\xFF"},                    // an invalid byte stops the trim
        {"\xE2\x80 ", "\xE2\x80"},             // a truncated sequence is not white space
        {"\xF0\x9F\xE2\x80\x80", "\xF0\x9F"},  // U+2000 after a broken sequence is still trimmed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    }
    EXPECT_FALSE(
        contains_white_space("a\xE2\x80\x8B"
                             "b"));
}

}  // namespace
}  // namespace verrantel
