/*
 * Compiles a glob-like pattern ('*', '?', '[...]' and '[!...]') into tokens once and matches texts
 * against them. Both pattern and text are handled as UTF-8 code points, so '?' and a class take
 * one whole character. Compilation collapses runs of stars and stops the program through fatal on
 * a range that runs backwards or a '[' left open. Matching walks text and tokens together and
 * backtracks only to the most recent star. No escape character exists, so a backslash is a
 * literal.
 */
#include "verrantel/platform/wildcard.h"

#include <utility>

#include "verrantel/support/fatal.h"
#include "verrantel/support/utf8.h"

namespace verrantel::platform {

// One element of a compiled pattern. Characters are code points, so that '?'
// and classes take a whole UTF-8 character.
struct WildcardPattern::Token {
    // AnyRun stands for '*', AnyOne for '?', Class for a bracket expression with its inclusive
    // ranges.
    enum class Kind { Literal, AnyOne, AnyRun, Class };
    explicit Token(Kind k) : kind(k) {}
    Kind kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive

    // Whether one code point fits this token; a star is never matched here, since matches handles
    // it before calling this.
    bool matches_one(char32_t c) const {
        switch (kind) {
            case Kind::Literal:
                return c == literal;
            case Kind::AnyOne:
                return true;
            case Kind::Class: {
                bool in = false;
                for (const auto& [lo, hi] : ranges) {
                    if (c >= lo && c <= hi) {
                        in = true;
                        break;
                    }
                }
                // Compares membership with negation, so a negated class accepts exactly the code
                // points outside every range.
                return in != negated;
            }
            case Kind::AnyRun:
                break;
        }
        return false;
    }
};

namespace {

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    // Each code point takes at least one byte, so the byte count bounds the count of code points.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        auto d = utf8::decode(text, pos);
        out.push_back(d.code_point);
        pos += d.length;
    }
    return out;
}

}  // namespace

WildcardPattern::WildcardPattern(std::string pattern) : pattern_(std::move(pattern)) {
    using Kind = Token::Kind;
    const std::vector<char32_t> cps = code_points(pattern_);
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c == U'*') {
            // A run of stars means the same as one.
            if (tokens.empty() || tokens.back().kind != Kind::AnyRun) {
                tokens.push_back(Token(Kind::AnyRun));
            }
        } else if (c == U'?') {
            tokens.push_back(Token(Kind::AnyOne));
        } else if (c == U'[') {
            Token token(Kind::Class);
            std::size_t j = i + 1;
            // A '!' right after '[' negates the class; "[!]]" means any character but ']'.
            if (j < cps.size() && cps[j] == U'!') {
                token.negated = true;
                ++j;
            }
            // A ']' right after the opening (or after '!') is a member.
            bool first = true;
            bool closed = false;
            while (j < cps.size()) {
                if (cps[j] == U']' && !first) {
                    closed = true;
                    break;
                }
                char32_t lo = cps[j];
                char32_t hi = lo;
                // A '-' that stands before the closing ']' or at the end is a member itself:
                // "[a-]" holds 'a' and '-'.
                if (j + 2 < cps.size() && cps[j + 1] == U'-' && cps[j + 2] != U']') {
                    hi = cps[j + 2];
                    j += 2;
                }
                if (hi < lo) {
                    fatal("invalid wildcard pattern \"" + pattern_ + "\": a range runs backwards");
                }
                token.ranges.emplace_back(lo, hi);
                first = false;
                ++j;
            }
            if (!closed) {
                fatal("invalid wildcard pattern \"" + pattern_ + "\": a '[' is not closed");
            }
            tokens.push_back(std::move(token));
            // Leaves i on the closing ']', which the loop's increment then steps past.
            i = j;
        } else {
            Token token(Kind::Literal);
            token.literal = c;
            tokens.push_back(std::move(token));
        }
    }
    // Held through a shared pointer to const, so the tokens never change after construction and
    // every holder of the pointer sees the same ones.
    tokens_ = std::make_shared<const std::vector<Token>>(std::move(tokens));
}

bool WildcardPattern::matches(std::string_view text) const {
    const std::vector<Token>& tokens = *tokens_;
    // Greedy matching with one backtrack point, the most recent star; the text
    // is decoded in place (t is a byte offset).
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t star_p = std::string::npos;
    std::size_t star_t = 0;
    while (t < text.size()) {
        const utf8::Decoded d = utf8::decode(text, t);
        // A star records where to resume and consumes no text yet, so it first matches the empty
        // run.
        if (p < tokens.size() && tokens[p].kind == Token::Kind::AnyRun) {
            star_p = p++;
            star_t = t;
        } else if (p < tokens.size() && tokens[p].matches_one(d.code_point)) {
            ++p;
            t += d.length;
        } else if (star_p != std::string::npos) {
            p = star_p + 1;
            star_t += utf8::decode(text, star_t).length;
            t = star_t;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "ab*" matches "ab" and an all-star pattern
    // matches the empty text.
    while (p < tokens.size() && tokens[p].kind == Token::Kind::AnyRun) {
        ++p;
    }
    return p == tokens.size();
}

}  // namespace verrantel::platform
