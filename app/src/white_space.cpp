#include "white_space.h"

#include "verrantel/support/utf8.h"

namespace verrantel {

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

namespace {

// Length in bytes of the white-space character that ends `text`, or 0.
// Every white-space character's encoding begins with an ASCII or lead byte,
// so matching the final bytes finds whole characters only.
std::size_t trailing_white_space_length(std::string_view text) {
    const auto byte = [&](std::size_t from_end) {
        return static_cast<unsigned char>(text[text.size() - from_end]);
    };
    if (text.empty())
        return 0;
    const unsigned char last = byte(1);
    if (last < 0x80)
        return is_white_space(last) ? 1 : 0;
    if (text.size() >= 2 && byte(2) == 0xC2 && (last == 0x85 || last == 0xA0))
        return 2;
    if (text.size() >= 3) {
        const char32_t cp = (char32_t{byte(3)} << 16) | (char32_t{byte(2)} << 8) | last;
        switch (cp) {
            case 0xE19A80:  // U+1680
            case 0xE280A8:
            case 0xE280A9:  // U+2028, U+2029
            case 0xE280AF:  // U+202F
            case 0xE2819F:  // U+205F
            case 0xE38080:  // U+3000
                return 3;
            default:
                if (cp >= 0xE28080 && cp <= 0xE2808A)
                    return 3;  // U+2000..U+200A
        }
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const utf8::Decoded d = utf8::decode(text, start);
        if (!d.valid || !is_white_space(d.code_point))
            break;
        start += d.length;
    }
    text.remove_prefix(start);
    while (const std::size_t n = trailing_white_space_length(text)) {
        text.remove_suffix(n);
    }
    return text;
}

bool contains_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // An ASCII byte is a whole character: no decoding needed.
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (is_white_space(byte)) {
                return true;
            }
            ++pos;
            continue;
        }
        const utf8::Decoded d = utf8::decode(text, pos);
        if (d.valid && is_white_space(d.code_point))
            return true;
        pos += d.length;
    }
    return false;
}

}  // namespace verrantel
