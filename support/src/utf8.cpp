#include "verrantel/support/utf8.h"

namespace verrantel::utf8 {

Decoded decode(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t needed = 0;
    char32_t cp = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lower = 0xA0;
        if (lead == 0xED)
            upper = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lower = 0x90;
        if (lead == 0xF4)
            upper = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return {REPLACEMENT, 1, false};
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 0; k < needed; ++k, ++i) {
        if (i >= text.size() || byte(i) < lower || byte(i) > upper) {
            // The maximal subpart consumed so far is one replacement character.
            return {REPLACEMENT, i - pos, false};
        }
        lower = 0x80;
        upper = 0xBF;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    return {cp, needed + 1, true};
}

bool is_valid(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const Decoded d = decode(text, pos);
        if (!d.valid)
            return false;
        pos += d.length;
    }
    return true;
}

std::string to_valid(std::string_view text) {
    // Measure first, so that a long text is allocated once at its final size;
    // then copy each run of well-formed text whole.
    constexpr std::size_t REPLACEMENT_LENGTH = 3;
    std::size_t size = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++size;
            ++pos;
            continue;
        }
        const Decoded d = decode(text, pos);
        size += d.valid ? d.length : REPLACEMENT_LENGTH;
        pos += d.length;
    }
    std::string out;
    out.reserve(size);
    std::size_t run_start = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const Decoded d = decode(text, pos);
        if (!d.valid) {
            out.append(text.substr(run_start, pos - run_start));
            append(out, REPLACEMENT);
            run_start = pos + d.length;
        }
        pos += d.length;
    }
    out.append(text.substr(run_start));
    return out;
}

void append(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = REPLACEMENT;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace verrantel::utf8
