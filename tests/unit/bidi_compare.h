// ICU's bidi algorithm on a whole text and on its start with a tail in place
// of the rest: whether every character that a block shows gets the same level
// and every line of it the same visual order, and a short description of the
// first difference.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace verrantel::test {

// Where the part of `text` before `cut` that a block shows ends: at the cut,
// less the blanks, isolate and embedding controls and boundary neutrals just
// before it, which lie on the cut's own line and which the line's end
// orders afresh.
std::size_t shown_end(const std::u16string& text, std::size_t cut);

// "" when text.substr(0, cut) + tail orders like `text` before shown_end
// (levels, and the visual order of each line of `line_width` code units,
// each paragraph separator ending a line), else what differs first.
std::string compare_held(const std::u16string& text, std::size_t cut, const std::u16string& tail,
                         std::size_t line_width = 23);

// Whether `text` holds a letter of class R or AL.
bool has_right_to_left(const std::u16string& text);

// `text` as a JavaScript string literal, every character outside printable
// ASCII as \uXXXX.
std::string js_literal(const std::u16string& text);

// The bidi class of each code point of `text`: "05D0:R 0020:WS ...".
std::string classes_of(const std::u16string& text);

// The smallest text and cut found, by dropping runs of code points before or
// after the cut, for which `fails` still holds; each candidate keeps a
// letter of class R or AL and a cut inside it. Stops after `most_tries`
// calls of `fails`.
struct Shrunk {
    std::u16string text;
    std::size_t cut;
};
Shrunk shrink(const std::u16string& text, std::size_t cut,
              const std::function<bool(const std::u16string&, std::size_t)>& fails,
              int most_tries = 4000);

}  // namespace verrantel::test
