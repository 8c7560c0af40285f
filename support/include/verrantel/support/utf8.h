// UTF-8 decoding and encoding.
//
// Decoding follows the WHATWG Encoding Standard's UTF-8 decoder: each maximal
// ill-formed subsequence counts as one U+FFFD REPLACEMENT CHARACTER. So every
// byte string reads as a sequence of code points, and invalid input can be
// treated "as if each invalid sequence were U+FFFD".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace verrantel::utf8 {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

struct Decoded {
    char32_t code_point;  // U+FFFD for an ill-formed sequence
    std::size_t length;   // bytes consumed, at least 1
    bool valid;           // false for an ill-formed sequence
};

// Decodes the code point that starts at byte `pos` (< text.size()).
Decoded decode(std::string_view text, std::size_t pos);

// True when the text is well-formed UTF-8.
bool is_valid(std::string_view text);

// The text with every ill-formed subsequence replaced by U+FFFD.
std::string to_valid(std::string_view text);

// Appends the UTF-8 form of a code point (surrogates and values beyond
// U+10FFFF are written as U+FFFD).
void append(std::string& out, char32_t code_point);

}  // namespace verrantel::utf8
