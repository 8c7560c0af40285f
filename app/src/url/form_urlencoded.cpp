#include "url/form_urlencoded.h"

#include "url/percent_encoding.h"
#include "verrantel/support/utf8.h"

namespace verrantel::url {

namespace {

std::string decode_component(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    append_form_decoded(bytes, text);
    return utf8::is_valid(bytes) ? bytes : utf8::to_valid(bytes);
}

bool is_kept_as_is(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

void append_encoded(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (is_kept_as_is(byte))
                out += static_cast<char>(byte);
            else if (byte == ' ')
                out += '+';
            else
                append_escaped(out, byte);
            ++i;
            continue;
        }
        const utf8::Decoded d = utf8::decode(text, i);
        if (d.valid) {
            for (std::size_t k = 0; k < d.length; ++k)
                append_escaped(out, static_cast<unsigned char>(text[i + k]));
        } else {
            out += "%EF%BF%BD";
        }
        i += d.length;
    }
}

}  // namespace

std::vector<QueryPair> parse_form_urlencoded(std::string_view input) {
    std::vector<QueryPair> pairs;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('&', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view piece = input.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            if (eq == std::string_view::npos)
                pairs.push_back({decode_component(piece), std::string()});
            else
                pairs.push_back({decode_component(piece.substr(0, eq)),
                                 decode_component(piece.substr(eq + 1))});
        }
        start = end + 1;
    }
    return pairs;
}

std::string serialize_form_urlencoded(std::span<const QueryPair> pairs) {
    std::string out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i != 0)
            out += '&';
        append_encoded(out, pairs[i].name);
        out += '=';
        append_encoded(out, pairs[i].value);
    }
    return out;
}

}  // namespace verrantel::url
