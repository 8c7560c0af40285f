/*
 * Converts between UTF-8 text and the byte forms of the UTF8_STRING and STRING selection targets:
 * incoming bytes are cut at their first NUL, then either repaired as UTF-8 or widened from
 * Latin-1, and outgoing text is narrowed to one byte per character.
 */
#include "selection_text.h"

#include <utility>

#include "verrantel/support/utf8.h"

namespace verrantel::platform::x11 {

namespace {

std::string_view up_to_nul(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

std::string text_from_utf8_target(std::string_view bytes) {
    bytes = up_to_nul(bytes);
    return utf8::is_valid(bytes) ? std::string(bytes) : utf8::to_valid(bytes);
}

std::string text_from_utf8_target(std::string&& bytes) {
    // Truncating in place keeps the buffer, so valid bytes can be moved out below without a copy.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
        bytes.resize(nul);
    }
    if (utf8::is_valid(bytes)) {
        return std::move(bytes);
    }
    return utf8::to_valid(bytes);
}

std::string text_from_latin1_target(std::string_view bytes) {
    bytes = up_to_nul(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // The unsigned cast makes bytes 0x80 to 0xFF become U+0080 to U+00FF; for example, 0xE9
        // becomes the two UTF-8 bytes of U+00E9.
        utf8::append(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string latin1_target_from_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::decode(text, pos);
        // One output byte per decoded character, so a two-byte U+00E9 becomes the single byte
        // 0xE9.
        out.push_back(d.code_point <= 0xFF ? static_cast<char>(d.code_point) : '?');
        pos += d.length;
    }
    return out;
}

}  // namespace verrantel::platform::x11
