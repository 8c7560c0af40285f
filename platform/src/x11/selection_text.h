// Conversions between the clipboard's text and the bytes of the X selection
// targets that carry text.
#pragma once

#include <string>
#include <string_view>

namespace verrantel::platform::x11 {

// The text of UTF8_STRING bytes: up to the first NUL, with every ill-formed
// sequence replaced by U+FFFD.
std::string text_from_utf8_target(std::string_view bytes);
// The same, reusing the bytes' storage when they are valid already.
std::string text_from_utf8_target(std::string&& bytes);

// The text of STRING bytes (ISO 8859-1), up to the first NUL.
std::string text_from_latin1_target(std::string_view bytes);

// The STRING (ISO 8859-1) form of a UTF-8 text: characters beyond U+00FF,
// which Latin-1 cannot carry, become '?'.
std::string latin1_target_from_text(std::string_view text);

}  // namespace verrantel::platform::x11
