// Regular expressions with fixed Unicode meanings, on PCRE2.
//
// A pattern is written in a small portable syntax whose shorthands mean the
// same whatever the engine's own defaults are:
//
//   ^  $   the very start and the very end of the whole text (no multi-line
//          mode; $ never matches before a final line feed)
//   \d     a Unicode decimal digit (general category Nd)
//   \s     a character with the White_Space property; \S any other character
//   \w     a word character: Alphabetic, Mark, Decimal_Number,
//          Connector_Punctuation or Join_Control
//   \b     the boundary between a \w character and a non-\w character or an
//          end of the text
//   .      any character except line feed (U+000A)
//   (?i)   case-insensitive by Unicode simple case folding
//
// \d, \s, \S and \w may also stand inside brackets. Everything else is PCRE2
// syntax (groups, alternation, bracket classes, counted and possessive
// repetition); the escapes \x, \p, \P, \A, \z, \n, \r and \t keep PCRE2's
// meaning, and every other escape of a letter is refused, since its meaning
// would be the engine's; so are POSIX classes ([:alpha:]). A pattern that is
// refused or does not compile is a fatal error.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "verrantel/support/expected.h"

namespace verrantel {

// Text that is well-formed UTF-8: the given text itself when it already is,
// otherwise a copy in which every ill-formed subsequence is U+FFFD. Valid
// text is borrowed, not copied, so it must outlive this object.
class Utf8Text {
public:
    explicit Utf8Text(std::string_view text);
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;

    std::string_view view() const { return view_; }

private:
    std::string repaired_;
    std::string_view view_;
};

// A compiled pattern. Searching does not change it, so one Pattern may be
// searched by several threads at once.
class Pattern {
public:
    // Compiles `source` (portable syntax, above); a failure is fatal.
    explicit Pattern(std::string_view source);

    // Whether the pattern matches anywhere in the text. The error (the
    // engine's message) comes only from a resource limit of the engine, which
    // leaves the question open.
    Expected<bool, std::string> search(const Utf8Text& text) const;

private:
    struct CodeFree {
        void operator()(pcre2_code* code) const { pcre2_code_free(code); }
    };
    struct MatchContextFree {
        void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
    };

    std::unique_ptr<pcre2_code, CodeFree> code_;
    // Read-only after construction, so shared by concurrent searches.
    std::unique_ptr<pcre2_match_context, MatchContextFree> match_context_;
};

// Holds a value that lives until the process ends: its destructor is never
// run, so a thread that still uses the value while the process exits never
// sees it torn down.
template <class T>
class NeverDestroyed {
public:
    template <class... Args>
    explicit NeverDestroyed(Args&&... args) : value_(std::forward<Args>(args)...) {}
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;
    ~NeverDestroyed() {}

    const T& get() const { return value_; }

private:
    union {
        T value_;
    };
};

// The pattern compiled from `Source` on the first call, then shared read-only
// by every thread for the life of the process. The compile runs under the
// language's thread-safe initialisation of a static: when several threads
// arrive together, one compiles and the others wait for it.
template <const std::string_view& Source>
const Pattern& shared_pattern() {
    static const NeverDestroyed<Pattern> pattern(Source);
    return pattern.get();
}

}  // namespace verrantel
