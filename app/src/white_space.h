// Unicode white space, as the capture core trims and searches for it.
//
// White space is exactly the characters with the Unicode White_Space property
// (25 code points): U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. The zero-width
// space U+200B and the byte-order mark U+FEFF are not white space.
#pragma once

#include <string_view>

namespace verrantel {

bool is_white_space(char32_t code_point);

// The text without white space at its start and end; white space inside stays.
// Ill-formed UTF-8 counts as U+FFFD, which is not white space.
std::string_view trim_white_space(std::string_view text);

// True when the text holds a white-space character anywhere.
bool contains_white_space(std::string_view text);

}  // namespace verrantel
