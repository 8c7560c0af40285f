// Percent-encoding and percent-decoding of URL components.
//
// Every function works on bytes. The URL parser hands them well-formed UTF-8,
// and every byte of a multi-byte sequence is at least 0x80, which every
// encode set contains, so encoding byte by byte gives the same text as
// encoding each code point's UTF-8 bytes.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace verrantel::url {

// A set of bytes that are written as "%XX" when they occur in a component.
class EncodeSet {
public:
    constexpr bool contains(unsigned char byte) const { return members_[byte]; }

    // C0 controls (0x00..0x1F) and every byte above 0x7E.
    static constexpr EncodeSet c0_control() {
        EncodeSet set;
        for (unsigned b = 0; b < 256; ++b)
            set.members_[b] = b < 0x20 || b > 0x7E;
        return set;
    }
    constexpr EncodeSet with(std::string_view bytes) const {
        EncodeSet set = *this;
        for (const char c : bytes)
            set.members_[static_cast<unsigned char>(c)] = true;
        return set;
    }

private:
    std::array<bool, 256> members_{};
};

inline constexpr EncodeSet C0_CONTROL_SET = EncodeSet::c0_control();
inline constexpr EncodeSet FRAGMENT_SET = C0_CONTROL_SET.with(" \"<>`");
inline constexpr EncodeSet QUERY_SET = C0_CONTROL_SET.with(" \"#<>");
inline constexpr EncodeSet SPECIAL_QUERY_SET = QUERY_SET.with("'");
inline constexpr EncodeSet PATH_SET = QUERY_SET.with("?`{}");
inline constexpr EncodeSet USERINFO_SET = PATH_SET.with("/:;=@[\\]^|");

// Appends "%" and the byte as two upper-case hexadecimal digits.
void append_escaped(std::string& out, unsigned char byte);

// Appends the bytes, each byte of `set` escaped.
void append_percent_encoded(std::string& out, std::string_view bytes, const EncodeSet& set);

// Each "%" followed by two hexadecimal digits becomes the byte they give;
// every other byte, a "%" that starts no such escape included, stays as it is.
std::string percent_decode(std::string_view input);

// The same, appended to `out`, with each "+" read as a blank (a "%2B" stays
// a plus sign), as in application/x-www-form-urlencoded text.
void append_form_decoded(std::string& out, std::string_view input);

}  // namespace verrantel::url
