// Text as a JSON string, the form in which the program writes every text
// it hands to the page (clips, error values, event payloads).
#pragma once

#include <string>
#include <string_view>

namespace verrantel {

// Appends the text as a JSON string: the quotation mark, the backslash and
// U+0000..U+001F escaped (short forms for \b \t \n \f \r), everything else
// as its bytes. The text must be well-formed UTF-8 for the result to be.
// A JSON string is also a JavaScript string literal.
void append_json_string(std::string& out, std::string_view text);

}  // namespace verrantel
