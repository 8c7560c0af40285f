#include "url/percent_encoding.h"

namespace verrantel::url {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

void append_escaped(std::string& out, unsigned char byte) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    out += '%';
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0x0F];
}

void append_percent_encoded(std::string& out, std::string_view bytes, const EncodeSet& set) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (set.contains(byte))
            append_escaped(out, byte);
        else
            out += c;
    }
}

namespace {

void append_decoded(std::string& out, std::string_view input, bool plus_as_blank) {
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '%' && i + 2 < input.size()) {
            const int high = hex_value(input[i + 1]);
            const int low = hex_value(input[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plus_as_blank && c == '+' ? ' ' : c;
    }
}

}  // namespace

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    append_decoded(out, input, false);
    return out;
}

void append_form_decoded(std::string& out, std::string_view input) {
    append_decoded(out, input, true);
}

}  // namespace verrantel::url
