// Writes src/bidi_data.js, the page's copy of ICU's bidi character data (see
// icu_properties.h), from the ICU that the program is built with.
#pragma once

#include <string>

namespace verrantel::bidi_data {

// The whole text of src/bidi_data.js. Throws std::runtime_error when ICU's
// data does not fit the script's encoding.
std::string bidi_data_js();

}  // namespace verrantel::bidi_data
