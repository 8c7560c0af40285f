#include "classify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pattern.h"

namespace verrantel {
namespace {

struct Case {
    std::string text;
    std::string_view category;
};

TEST(ClassifyText, NamesTheCategoryOfEachText) {
    const Case cases[] = {
        // Links
        {"https://example.com", "url"},
        {"http://user@example.com", "url"},
        {"https://example.com/a b", "text"},
        {"HTTPS://EXAMPLE.COM", "text"},
        {"ftp://example.com", "text"},
        {"https://", "text"},
        {"https://example.com\nsome plain words", "text"},
        // Bare domains and file names
        {"example.com", "url"},
        {"www.example.com", "url"},
        {"www.com", "url"},
        {"EXAMPLE.COM", "url"},
        {"example.co.uk", "url"},
        {"Hello.World", "url"},
        {"archive.tar.gz", "url"},
        {"main.py", "url"},
        {"notes.txt", "text"},
        {"NOTES.TXT", "text"},
        {"README.md", "text"},
        {"photo.Jpg", "text"},
        {"song.mp3", "text"},
        {"example.com/path", "text"},
        {"example.com.", "text"},
        {"a.b", "text"},
        {"example.abcdefghijklmnopqrstuvwx", "url"},    // a last label of 24 letters
        {"example.abcdefghijklmnopqrstuvwxy", "text"},  // 25 letters
        {"b\xC3\xBC"
         "cher.example",
         "text"},
        {"example.co\xE2\x84\xAA", "url"},  // KELVIN SIGN folds to k
        // The lower-case mapping keeps LONG S, so this is not "css".
        {"style.c\xC5\xBF\xC5\xBF", "url"},
        // E-mail addresses
        {"user@example.com", "email"},
        {"user@localhost", "text"},
        // IPv4-like addresses
        {"192.168.0.1", "ip"},
        {"999.999.999.999", "ip"},
        {"192.168.0.1:8080", "text"},
        {"1.2.3", "text"},
        {"1.2.3.4.5", "phone"},
        // Colours
        {"#fff", "color"},
        {"#FFFFFF", "color"},
        {"#123", "color"},
        {"#000000", "color"},
        {"fff", "color"},
        {"abc", "color"},
        {"def", "color"},
        {"c0ffee", "color"},
        {"1e5", "color"},
        {"decade", "color"},
        {"123", "number"},
        {"123456", "number"},
        {"#12345", "text"},
        {"#ffff", "text"},
        {"##fff", "text"},
        {"#", "text"},
        {"bead", "text"},
        // Numbers
        {"-3,14", "number"},
        {"3.14", "number"},
        {"-5", "number"},
        {"1234567", "number"},
        {"\xD9\xA1\xD9\xA2\xD9\xA3", "number"},  // Arabic-Indic one two three
        {"+5", "text"},
        {".5", "text"},
        {"1,000,000", "text"},
        // Phone numbers
        {"1.000.000", "phone"},
        {"+1 (555) 123-4567", "phone"},
        {"123-4567", "phone"},
        {"+1234567", "phone"},
        {"2024-01-15", "phone"},
        {"-------", "phone"},
        {"123\n456\n789", "phone"},
        {"(555)", "text"},
        // Equations
        {R"(\frac{1}{2})", "equation"},
        {R"(\sqrt{2})", "equation"},
        {R"(\alpha)", "equation"},
        {R"(folder\int)", "equation"},
        {R"(\fraction)", "text"},
        {R"(\sqrt2)", "text"},
        {R"(\int_0^1)", "text"},
        {"\\alpha\xCC\x81", "text"},      // a combining mark is a word character
        {"\\alpha\xC2\xB2", "equation"},  // SUPERSCRIPT TWO is not
        {"$x^2$", "equation"},
        {"$5 and $10", "equation"},
        {"let total = $a + $b;", "equation"},
        {"$\r$", "equation"},  // a carriage return is not a line feed
        {"$$", "text"},
        {"price: $5", "text"},
        {"costs $\n$5 more", "text"},
        // Code
        {"let x = 5;", "code"},
        {"fn main() {}", "code"},
        {"x => x + 1", "code"},
        {"please let me know", "code"},
        {"undef x", "code"},
        {"Let x = 5", "text"},
        {"function(x) { return x }", "text"},
        // Fallback and trimming
        {"", "text"},
        {"  \n \n\t ", "text"},
        {"\xC2\xA0 example.com\xE3\x80\x80\n", "url"},
        {"\xE2\x80\x8B"
         "123",
         "text"},  // a zero-width space is not trimmed
        // Ill-formed UTF-8 reads as U+FFFD
        {"https://example.com/\xFF", "url"},
        {"12\xFF", "text"},
        {"\xFF\xFE", "text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_text(c.text), c.category) << "text: " << c.text;
    }
}

// Three patterns are written with possessive repetitions so that they run
// fast and in linear time; each must accept exactly what its plain form
// accepts. Every text of up to `max_length` characters drawn from an alphabet
// chosen for the pattern is tried on both.
TEST(ClassifyText, PossessivePatternsAcceptExactlyWhatThePlainFormsAccept) {
    struct Pair {
        std::string_view plain;
        const Pattern& possessive;
        std::vector<std::string> alphabet;
        std::size_t max_length;
    };
    const std::string arabic_one = "\xD9\xA1";
    const std::string kelvin = "\xE2\x84\xAA";
    const Pair pairs[] = {
        {R"((?i)^(www\.)?([a-z0-9-]+\.)+[a-z]{2,24}$)",
         shared_pattern<DOMAIN_RE>(),
         {"w", "a", "K", "1", "-", ".", kelvin, "\n"},
         6},
        {R"(^-?\d+([.,]\d+)?$)",
         shared_pattern<NUMBER_RE>(),
         {"1", arabic_one, ".", ",", "-", "a", "\n"},
         6},
        {R"(^\+?[\d\s().-]{7,}$)",
         shared_pattern<PHONE_RE>(),
         {"1", arabic_one, " ", "(", "+", "x"},
         8},
    };
    for (const Pair& pair : pairs) {
        const Pattern plain(pair.plain);
        std::size_t accepted = 0;
        std::vector<std::string> texts = {""};
        for (std::size_t begin = 0, length = 0; length <= pair.max_length; ++length) {
            const std::size_t end = texts.size();
            for (std::size_t i = begin; i < end; ++i) {
                const Utf8Text subject(texts[i]);
                const bool expected = *plain.search(subject);
                ASSERT_EQ(*pair.possessive.search(subject), expected)
                    << pair.plain << " on " << texts[i];
                accepted += expected ? 1 : 0;
                if (length < pair.max_length) {
                    for (const std::string& ch : pair.alphabet) {
                        texts.push_back(texts[i] + ch);
                    }
                }
            }
            begin = end;
        }
        EXPECT_GT(accepted, 500u) << pair.plain;  // many accepted texts were compared
    }
}

}  // namespace
}  // namespace verrantel
