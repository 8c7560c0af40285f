// The tail that the page puts after the cut of a long right-to-left text
// (bidiTail in src/held_part.js) must make every character that the block
// shows order as in the whole text. ICU's bidi algorithm, which the engine
// uses, runs on the whole text and on the start with the tail, and the
// levels and each line's visual order must agree: over thousands of
// generated texts and cuts, a few long texts, and a table of fixed cases.
// VERRANTEL_BIDI_CASES=<count> generates that many texts (three cuts each)
// in place of the default, for a longer run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bidi_compare.h"
#include "bidi_texts.h"
#include "page_scripts.h"

#ifndef VERRANTEL_BIDI_DEFAULT_TEXTS
#define VERRANTEL_BIDI_DEFAULT_TEXTS 80000
#endif

namespace verrantel::test {
namespace {

// Failures shown in full (shrunk) before a run stops.
constexpr int kMostReported = 3;
// Cut texts handed to the page scripts in one call.
constexpr std::size_t kBatch = 2000;

std::u16string repeat(std::u16string_view part, std::size_t times) {
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

class BidiTailTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripts_ = std::make_unique<PageScripts>(VERRANTEL_PAGE_DIR);
        ASSERT_EQ(scripts_->error(), "");
    }

    // What is wrong with `answer` for `one`, or "".
    std::string fault(const CutText& one, const TailAnswer& answer) const {
        if (!answer.error.empty()) {
            return "bidiTail threw: " + answer.error;
        }
        if (!(static_cast<double>(answer.tail.size()) <= answer.most)) {
            return "a tail of " + std::to_string(answer.tail.size()) +
                   " code units, more than tailMost (" + std::to_string(answer.most) + ")";
        }
        return compare_held(one.text, one.cut, answer.tail);
    }

    // The failure of `one`, shrunk to a small text and cut that still fail.
    std::string report(const CutText& one, const std::string& where) {
        const auto fails = [this](const std::u16string& text, std::size_t cut) {
            const std::vector<TailAnswer> answers = scripts_->tails({{text, cut}}, through_hold_);
            return answers.size() == 1 && !fault({text, cut}, answers[0]).empty();
        };
        const Shrunk small = shrink(one.text, one.cut, fails);
        const std::vector<TailAnswer> answers =
            scripts_->tails({{small.text, small.cut}}, through_hold_);
        if (answers.size() != 1) {
            return where + ": " + scripts_->error();
        }
        return where + " (a text of " + std::to_string(one.text.size()) + " code units cut at " +
               std::to_string(one.cut) + ", shrunk):\n  bidiTail(" + js_literal(small.text) + ", " +
               std::to_string(small.cut) + ")" +
               (answers[0].error.empty() ? " = " + js_literal(answers[0].tail) : "") + "\n  " +
               fault({small.text, small.cut}, answers[0]) +
               "\n  classes: " + classes_of(small.text);
    }

    // Compares each cut text, named by `where` and its index; stops once
    // kMostReported have failed. Returns how many it compared.
    std::size_t compare_all(const std::vector<CutText>& cases, const std::string& where) {
        std::size_t compared = 0;
        for (std::size_t start = 0; start < cases.size(); start += kBatch) {
            const std::vector<CutText> batch(cases.begin() + static_cast<std::ptrdiff_t>(start),
                                             cases.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                 start + kBatch, cases.size())));
            const std::vector<TailAnswer> answers = scripts_->tails(batch, through_hold_);
            if (answers.size() != batch.size()) {
                ADD_FAILURE() << scripts_->error();
                return compared;
            }
            for (std::size_t k = 0; k < batch.size(); ++k) {
                ++compared;
                if (!fault(batch[k], answers[k]).empty()) {
                    ADD_FAILURE() << report(batch[k], where + " " + std::to_string(start + k));
                    if (++failures_ == kMostReported) {
                        return compared;
                    }
                }
            }
        }
        return compared;
    }

    std::unique_ptr<PageScripts> scripts_;
    int failures_ = 0;
    // Whether the tails are a clip's Hold's rather than bidiTail's.
    bool through_hold_ = false;
};

// How many texts to generate: VERRANTEL_BIDI_CASES, or the default.
std::size_t text_count() {
    const char* wanted = std::getenv("VERRANTEL_BIDI_CASES");
    if (wanted == nullptr || *wanted == '\0') {
        return VERRANTEL_BIDI_DEFAULT_TEXTS;
    }
    char* end = nullptr;
    const unsigned long long count = std::strtoull(wanted, &end, 10);
    if (*end != '\0' || count == 0) {
        ADD_FAILURE() << "VERRANTEL_BIDI_CASES must be a count of texts, not " << wanted;
        return 0;
    }
    return static_cast<std::size_t>(count);
}

TEST_F(BidiTailTest, GeneratedTextsOrderAsWhole) {
    const std::size_t texts = text_count();
    BidiTexts generator(0x7e55a11);
    std::vector<CutText> cases;
    for (std::size_t k = 0; k < texts; ++k) {
        std::u16string text = generator.text();
        for (const std::size_t cut : generator.cuts(text, 3)) {
            cases.push_back({text, cut});
        }
    }
    const std::size_t compared = compare_all(cases, "generated cut text");
    std::cout << "compared " << compared << " of " << cases.size() << " cuts in " << texts
              << " generated texts\n";
    EXPECT_EQ(failures_, 0);
}

// A clip's Hold finds the tail of a cut before the bound on the text up to
// the bound with the bound's own tail, which it finds once: the held text
// must order as the whole text all the same, for texts whose order at the
// start is decided past the bound.
TEST_F(BidiTailTest, HeldTextsPastTheBoundOrderAsWhole) {
    through_hold_ = true;
    const std::u16string blanks = repeat(u" !? ", 3500);
    const std::vector<std::pair<std::u16string, std::vector<std::size_t>>> texts = {
        {u"\u05e9\u05dc\u05d5\u05dd (" + blanks + u"abc) \u05e2", {6, 7, 600, 9000, 12000}},
        {u"\u05e9\u05dc\u05d5\u05dd" + repeat(u" (!?) ", 2500) + u"(1 x) end", {4, 5, 700, 11000}},
        {u"{\"\u05e0\u05ea\u05d5\u05e0\u05d9\u05dd\":[" + repeat(u"1,", 8000) + u"null]}",
         {10, 11, 512, 6001, 12000}},
        {u"\u05e9\u05dc\u05d5\u05dd \u2068" + blanks + u"abc\u2069 \u05e2", {6, 7, 5000}},
        {u"abc \u2067" + blanks + u"\u2069 \u05e9\u05dc\u05d5\u05dd 12", {5, 6, 3000}},
        {u"\u05e9\u05dc\u05d5\u05dd \u3008" + blanks + u"x\u232a", {6, 7, 8000}},
    };
    std::vector<CutText> cases;
    for (const auto& [text, cuts] : texts) {
        ASSERT_GT(text.size(), 12288u);
        for (const std::size_t cut : cuts) {
            cases.push_back({text, cut});
        }
    }
    const std::size_t compared = compare_all(cases, "held text past the bound");
    std::cout << "compared " << compared << " held texts past the bound\n";
    EXPECT_EQ(failures_, 0);
}

TEST_F(BidiTailTest, LongTextsOrderAsWhole) {
    BidiTexts generator(0x10e6);
    std::vector<CutText> cases;
    const std::vector<BidiTexts::LongText> texts = generator.long_texts();
    for (const BidiTexts::LongText& text : texts) {
        for (const std::size_t cut : text.cuts) {
            cases.push_back({text.text, cut});
        }
    }
    const std::size_t compared = compare_all(cases, "long cut text");
    std::cout << "compared " << compared << " of " << cases.size() << " cuts in " << texts.size()
              << " long texts\n";
    EXPECT_EQ(failures_, 0);
}

// Fixed texts and cuts, each where a tail must carry something that lies
// far from the cut or that only a few characters show.
struct Row {
    const char* name;
    std::u16string text;
    std::size_t cut;
};

std::vector<Row> rows() {
    std::vector<Row> out = {
        {"pairs of neutrals before a pair that holds a letter",
         u"שלום" + repeat(u" (!?) ", 50) + u"(1 x) end", 4 + 6 * 20 + 2},
        {"a bracket's inside all zero-width spaces up to its digits",
         u"מחיר (" + repeat(u"\u200b", 300) + u"75)", 6 + 150},
        {"a first-strong isolate whose first letter is far after the cut",
         u"\u2068" + repeat(u" (!?) ", 30) + u"שלום\u2069 abc", 1 + 6 * 10 + 3},
        {"a JSON array of numbers cut after a digit",
         u"{\"נתונים\":[" + repeat(u"1,", 200) + u"null]}", 11 + 2 * 100 + 1},
        {"a JSON array of numbers cut after a comma",
         u"{\"נתונים\":[" + repeat(u"1,", 200) + u"null]}", 11 + 2 * 100},
        {"a bracket of separators and a danda before a letter",
         u"שלום (" + repeat(u"-=", 100) + u"\u0964 עולם)", 6 + 100},
        {"U+2329 closed by U+3009", u"\u2329שלום" + repeat(u" x", 50) + u"\u3009", 1 + 4 + 50},
        {"U+3008 closed by U+232A", u"\u3008שלום" + repeat(u" x", 50) + u"\u232a", 1 + 4 + 50},
        {"CR LF cut between CR and LF", u"שלום 12\r\n(abc) x", 8},
        // Left to right at the start of an embedding, a digit does not decide the first-strong
        // isolate around it: the letter after it does.
        {"a digit in an embedding before a first-strong isolate's first letter",
         u"\u2068\u202a!1\u05d0", 3},
        // At level 124 a first-strong isolate opens only when it runs right to left, and then
        // what it holds orders nothing outside it.
        {"a right-to-left first-strong isolate at level 124",
         repeat(u"\u202a", 62) + u"\u05d0!\u2068\u05d1\u2069\u05d2", 62 + 2},
        // U+2069 drops the embeddings past the deepest level opened inside its isolate, so the
        // U+202C after it closes an embedding outside and ends the sequence.
        {"U+202C after an isolate that held embeddings past the deepest level",
         repeat(u"\u202a", 62) + u"\u05d0!\u2067\u202a\u05d1!\u2069\u202c\u05d2", 62 + 6},
        // Terminators take no type from a number that an embedding puts at another level.
        {"terminators before an embedding that holds a number", u"\u05d0##\u202a1", 2},
        // Brackets pair under an override too: the closing bracket after the cut turns the
        // neutral before it right to left.
        {"a bracket under an override closed outside it",
         u"\u202a\u05d0\u202c\u202d(\u202c\u202a\u05d1!)x", 9},
    };
    // A paragraph separator just before and just after the cut, inside a
    // bracket that its paragraph never closes.
    for (const std::u16string separator : {u"\r", u"\u2029", u"\x85", u"\x1c"}) {
        const std::u16string text = u"שלום (abc" + separator + u"def) עולם";
        out.push_back({"a separator of paragraphs just before the cut", text, 10});
        out.push_back({"a separator of paragraphs just after the cut", text, 9});
        out.push_back({"a separator of paragraphs in the rest",
                       u"abc (שלום 1" + separator + u"x) " + repeat(u"!", 40), 6});
    }
    return out;
}

TEST_F(BidiTailTest, FixedCasesOrderAsWhole) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.cut > 0 && row.cut < row.text.size()) << row.name;
        const std::vector<TailAnswer> answers = scripts_->tails({{row.text, row.cut}});
        ASSERT_EQ(answers.size(), 1u) << scripts_->error();
        if (!fault({row.text, row.cut}, answers[0]).empty()) {
            ADD_FAILURE() << report({row.text, row.cut}, row.name);
        }
    }
}

}  // namespace
}  // namespace verrantel::test
