// Texts for the bidi tail's differential test, made from a seeded generator so
// that every run makes the same ones: mixes of right-to-left and
// left-to-right words, digits, separators, brackets, isolates, embeddings,
// marks, controls and paragraph separators, in the shapes that clips take
// (prose, JSON, CSV rows, code) and in deep or unbalanced nestings; and
// cuts in them, most of them just inside a bracket or an isolate or just
// after a separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace verrantel::test {

// A small deterministic generator (splitmix64): the same on every platform
// and standard library, unlike the distributions of <random>.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // A number in [0, n); n > 0.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // A number in [low, high].
    std::size_t between(std::size_t low, std::size_t high) { return low + below(high - low + 1); }
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    uint64_t state_;
};

class BidiTexts {
public:
    explicit BidiTexts(uint64_t seed) : random_(seed) {}

    // A text of some 5 to 200 code units (more for deep nestings) with at
    // least one letter of class R or AL, and no U+0000 nor lone surrogate.
    std::u16string text();

    // `count` cuts in `text`, each at a code point boundary strictly inside
    // it.
    std::vector<std::size_t> cuts(const std::u16string& text, std::size_t count);

    // A few texts of thousands of code units, each with cuts, where what
    // decides the order before the cut lies far after it.
    struct LongText {
        std::u16string text;
        std::vector<std::size_t> cuts;
    };
    std::vector<LongText> long_texts();

private:
    void piece(std::u16string& out, unsigned weights_kind);
    void mix(std::u16string& out, std::size_t length, unsigned weights_kind);
    void prose(std::u16string& out, std::size_t length);
    void json(std::u16string& out, int depth);
    void csv(std::u16string& out, std::size_t length);
    void code(std::u16string& out, std::size_t length);
    void deep_brackets(std::u16string& out);
    void deep_isolates(std::u16string& out);

    void word(std::u16string& out);
    void rtl_word(std::u16string& out);
    void number(std::u16string& out);

    Random random_;
    // What the mix has opened and not closed: brackets and isolates, so
    // that most of them close again.
    std::vector<char16_t> open_;
};

}  // namespace verrantel::test
