#include "pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "verrantel/support/fatal.h"
#include "verrantel/support/utf8.h"

namespace verrantel {
namespace {

std::string utf8_of(char32_t code_point) {
    std::string text;
    utf8::append(text, code_point);
    return text;
}

// The answer of a search that must not fail.
bool found(const Pattern& pattern, std::string_view text) {
    const Utf8Text subject(text);
    const Expected<bool, std::string> result = pattern.search(subject);
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.has_value() && *result;
}

// Each check runs on the machine-code matcher and on the interpreter, which
// takes over where the system refuses machine code.
const char* const ENGINES[] = {"", "(*NO_JIT)"};

struct CharacterCase {
    char32_t code_point;
    bool word;
    bool space;
    bool digit;
};

// The shorthands where an engine's own Unicode defaults differ from the
// meanings the patterns are written for, and their neighbours.
const CharacterCase CHARACTERS[] = {
    {U'a', true, false, false},      // a letter
    {U'Z', true, false, false},      // a capital letter
    {U'7', true, false, true},       // a digit
    {U'_', true, false, false},      // LOW LINE (Pc)
    {U'-', false, false, false},     // HYPHEN-MINUS
    {0x00B2, false, false, false},   // SUPERSCRIPT TWO: a number, but no decimal digit
    {0x00BD, false, false, false},   // VULGAR FRACTION ONE HALF
    {0x00AA, true, false, false},    // FEMININE ORDINAL INDICATOR (Lo)
    {0x0301, true, false, false},    // COMBINING ACUTE ACCENT (Mn)
    {0x0903, true, false, false},    // DEVANAGARI SIGN VISARGA (Mc)
    {0x20DD, true, false, false},    // COMBINING ENCLOSING CIRCLE (Me)
    {0x203F, true, false, false},    // UNDERTIE (Pc)
    {0x200C, true, false, false},    // ZERO WIDTH NON-JOINER (Join_Control)
    {0x200D, true, false, false},    // ZERO WIDTH JOINER (Join_Control)
    {0x2160, true, false, false},    // ROMAN NUMERAL ONE (Nl, Alphabetic)
    {0x24B6, true, false, false},    // CIRCLED LATIN CAPITAL LETTER A (So, Alphabetic)
    {0x0661, true, false, true},     // ARABIC-INDIC DIGIT ONE
    {0xFF10, true, false, true},     // FULLWIDTH DIGIT ZERO
    {U' ', false, true, false},      // SPACE
    {U'\t', false, true, false},     // CHARACTER TABULATION
    {U'\n', false, true, false},     // LINE FEED
    {U'\r', false, true, false},     // CARRIAGE RETURN
    {0x0085, false, true, false},    // NEXT LINE
    {0x00A0, false, true, false},    // NO-BREAK SPACE
    {0x1680, false, true, false},    // OGHAM SPACE MARK
    {0x180E, false, false, false},   // MONGOLIAN VOWEL SEPARATOR: no longer a space
    {0x200B, false, false, false},   // ZERO WIDTH SPACE
    {0x2028, false, true, false},    // LINE SEPARATOR
    {0x3000, false, true, false},    // IDEOGRAPHIC SPACE
    {0xFEFF, false, false, false},   // BYTE ORDER MARK
    {0xFFFD, false, false, false},   // REPLACEMENT CHARACTER
    {0x1F600, false, false, false},  // an emoji
};

TEST(Pattern, ShorthandClassesFollowTheirUnicodeDefinitions) {
    for (const char* engine : ENGINES) {
        const std::string e = engine;
        const Pattern word(e + R"(^\w$)");
        const Pattern space(e + R"(^\s$)");
        const Pattern non_space(e + R"(^\S$)");
        const Pattern digit(e + R"(^\d$)");
        const Pattern in_brackets(e + R"(^[\w\s]$)");
        const Pattern boundary_after(e + R"(^a\b)");
        const Pattern boundary_before(e + R"(\ba$)");
        for (const CharacterCase& c : CHARACTERS) {
            const std::string ch = utf8_of(c.code_point);
            SCOPED_TRACE(testing::Message()
                         << engine << " U+" << std::hex << static_cast<unsigned>(c.code_point));
            EXPECT_EQ(found(word, ch), c.word);
            EXPECT_EQ(found(space, ch), c.space);
            EXPECT_EQ(found(non_space, ch), !c.space);
            EXPECT_EQ(found(digit, ch), c.digit);
            EXPECT_EQ(found(in_brackets, ch), c.word || c.space);
            // A boundary lies between "a" and the character exactly when the
            // character is not a word character.
            EXPECT_EQ(found(boundary_after, "a" + ch), !c.word);
            EXPECT_EQ(found(boundary_before, ch + "a"), !c.word);
        }
        // The ends of the text count as non-word characters.
        EXPECT_TRUE(found(boundary_after, "a"));
        EXPECT_TRUE(found(boundary_before, "a"));
    }
}

TEST(Pattern, AnchorsFullStopCaseFoldingAndBrackets) {
    struct Case {
        const char* pattern;
        std::string text;
        bool match;
    };
    const Case cases[] = {
        // ^ and $ hold only at the very ends of the whole text.
        {"^a$", "a", true},
        {"^a$", "a\n", false},
        {"a$", "a\nb", false},
        {"^b", "a\nb", false},
        // A full stop takes everything but a line feed.
        {"^.$", "\r", true},
        {"^.$", "\n", false},
        {"^.$", utf8_of(0x85), true},
        {"^.$", utf8_of(0x2028), true},
        // Repetitions count characters, not bytes.
        {"^.{3}$", "\xC3\xA9\xC3\xA9\xC3\xA9", true},
        {"^.{2}$", utf8_of(0x1F600), false},
        // (?i) is Unicode simple case folding.
        {"(?i)^[a-z]$", "K", true},
        {"(?i)^[a-z]$", utf8_of(0x212A), true},  // KELVIN SIGN
        {"(?i)^[a-z]$", utf8_of(0x017F), true},  // LATIN SMALL LETTER LONG S
        {"(?i)^[a-z]$", utf8_of(0x0130), false},
        {"(?i)^[a-z]$", utf8_of(0x0131), false},
        {"(?i)^[a-z]$", utf8_of(0x00DF), false},
        {"(?i)^sk$", utf8_of(0x017F) + utf8_of(0x212A), true},
        {"^[a-z]$", "K", false},
        {"^[a-z]$", utf8_of(0x212A), false},
        // Inside brackets ^ (not first), $ and ] (first) are members.
        {"^[$^]$", "$", true},
        {"^[$^]$", "^", true},
        {"^[]a]$", "]", true},
        {"^[^]a]$", "b", true},
        {"^[^]a]$", "]", false},
        // An escaped backslash does not start an escape.
        {R"(^\\b$)", "\\b", true},
        {R"(^\\w$)", "\\w", true},
    };
    for (const char* engine : ENGINES) {
        for (const Case& c : cases) {
            const Pattern pattern(std::string(engine) + c.pattern);
            EXPECT_EQ(found(pattern, c.text), c.match) << engine << c.pattern << " on " << c.text;
        }
    }
}

TEST(Pattern, RefusesEscapesWithTheEngineOwnMeaningAndBrokenPatterns) {
    const char* const sources[] = {
        R"(\W)", R"(\D)", R"(\B)", R"(\h)", R"(\R)", R"(\X)", R"([\b])", "[[:alpha:]]", "(", "a\\",
    };
    for (const char* source : sources) {
        EXPECT_THROW(Pattern{source}, FatalError) << source;
    }
}

TEST(Pattern, AResourceLimitIsAnErrorNotAMissingMatch) {
    // Matches, but only after more steps than the pattern's own lower limit.
    const std::string subject = std::string(2000, 'a') + "c";
    for (const char* engine : ENGINES) {
        const Pattern pattern(std::string("(*LIMIT_MATCH=100)") + engine + "^(?:a|b)*c");
        const Utf8Text text(subject);
        EXPECT_FALSE(pattern.search(text).has_value()) << engine;
    }
}

TEST(Utf8Text, BorrowsValidTextAndReadsEachIllFormedSequenceAsOneReplacementCharacter) {
    const std::string valid = "caf\xC3\xA9";
    const Utf8Text borrowed(valid);
    EXPECT_EQ(borrowed.view().data(), valid.data());

    // 0xFF alone, then the truncated three-byte lead E2 82: two sequences.
    const Utf8Text repaired("a\xFF\xE2\x82z");
    EXPECT_EQ(repaired.view(), "a\xEF\xBF\xBD\xEF\xBF\xBDz");
    EXPECT_TRUE(found(Pattern(R"(^a\x{FFFD}{2}z$)"), "a\xFF\xE2\x82z"));
}

}  // namespace
}  // namespace verrantel
