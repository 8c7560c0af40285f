#include "url/host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "url/percent_encoding.h"
#include "verrantel/support/fatal.h"
#include "verrantel/support/utf8.h"

namespace verrantel::url {

namespace {

// ---------------------------------------------------------------- characters

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_ascii_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
    if (is_ascii_digit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Characters that no host may hold.
bool is_forbidden_host_byte(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// A domain may hold none of those, nor a control, "%" or DEL.
bool is_forbidden_domain_byte(unsigned char c) {
    return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Splits on every "." (an empty text gives one empty part).
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// ---------------------------------------------------------------------- IPv4

// Values above this are all equally out of range; capping keeps long digit
// strings from overflowing.
constexpr std::uint64_t NUMBER_CAP = std::uint64_t{1} << 40;

// One part of an IPv4 address: decimal, octal after a leading "0", or
// hexadecimal after "0x"/"0X". An empty part fails; "0x" alone is zero.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty())
        return std::nullopt;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : input) {
        unsigned digit = 0;
        if (radix == 16 && is_ascii_hex_digit(c))
            digit = static_cast<unsigned>(hex_value(c));
        else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix)
            digit = static_cast<unsigned>(c - '0');
        else
            return std::nullopt;
        value = std::min(value * radix + digit, NUMBER_CAP);
    }
    return value;
}

// True when the last label (ignoring one trailing empty label) is a number:
// such a host must be an IPv4 address.
bool ends_in_a_number(std::string_view domain) {
    std::vector<std::string_view> parts = split_on_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit))
        return true;
    return parse_ipv4_number(last).has_value();
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0)
            out += '.';
    }
    return out;
}

Expected<std::uint32_t, HostError> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return Unexpected(HostError::invalid_ipv4);
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const std::optional<std::uint64_t> n = parse_ipv4_number(part);
        if (!n)
            return Unexpected(HostError::invalid_ipv4);
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return Unexpected(HostError::invalid_ipv4);
    }
    // The last number fills the bytes that the others leave.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        return Unexpected(HostError::invalid_ipv4);
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

// ---------------------------------------------------------------------- IPv6

using Ipv6Address = std::array<std::uint16_t, 8>;

// The text between the brackets: up to eight groups of hexadecimal digits,
// one "::" standing for a run of zero groups, and an optional dotted IPv4
// address in place of the last two groups.
Expected<Ipv6Address, HostError> parse_ipv6(std::string_view input) {
    const auto fail = Unexpected(HostError::invalid_ipv6);
    Ipv6Address address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    const auto at_end = [&] { return p >= input.size(); };

    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return fail;
        p += 2;
        ++piece;
        compress = piece;
    }
    while (!at_end()) {
        if (piece == 8)
            return fail;
        if (at(p) == ':') {
            if (compress)
                return fail;
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && !at_end() && is_ascii_hex_digit(at(p))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.' && !at_end()) {
            if (length == 0)
                return fail;
            p -= length;
            if (piece > 6)
                return fail;
            int numbers_seen = 0;
            while (!at_end()) {
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return fail;
                }
                if (at_end() || !is_ascii_digit(at(p)))
                    return fail;
                std::optional<unsigned> ipv4_piece;
                while (!at_end() && is_ascii_digit(at(p))) {
                    const auto digit = static_cast<unsigned>(at(p) - '0');
                    if (!ipv4_piece)
                        ipv4_piece = digit;
                    else if (*ipv4_piece == 0)
                        return fail;  // no leading zeros
                    else
                        ipv4_piece = *ipv4_piece * 10 + digit;
                    if (*ipv4_piece > 255)
                        return fail;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return fail;
            break;
        }
        if (!at_end() && at(p) == ':') {
            ++p;
            if (at_end())
                return fail;
        } else if (!at_end()) {
            return fail;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // Move the groups after "::" to the end; zeros fill the gap.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail;
    }
    return address;
}

// Lower-case hexadecimal groups; the first longest run of two or more zero
// groups is written as "::".
std::string serialize_ipv6(const Ipv6Address& address) {
    std::optional<std::size_t> compress;
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0)
            ++end;
        if (end - i > best_length) {
            best_length = end - i;
            compress = i;
        }
        i = end;
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        if (compress && i == *compress) {
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (address[i] >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                out += DIGITS[digit];
                started = true;
            }
        }
        if (i != 7)
            out += ':';
    }
    out += ']';
    return out;
}

// -------------------------------------------------------------------- domain

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The IDNA converter, opened once and shared; ICU allows concurrent use of
// one converter.
const UIDNA& idna() {
    static const std::unique_ptr<UIDNA, IdnaCloser> converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UIDNA, IdnaCloser> opened(
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status));
        if (U_FAILURE(status) || !opened)
            fatal(std::string("cannot open the IDNA converter: ") + u_errorName(status));
        return opened;
    }();
    return *converter;
}

// ICU checks hyphen placement and DNS lengths unconditionally; hosts in URLs
// skip both checks, so these findings are not failures.
constexpr std::uint32_t TOLERATED_IDNA_ERRORS =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool has_ace_label(std::string_view domain) {
    for (const std::string_view label : split_on_dots(domain)) {
        if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
            label[2] == '-' && label[3] == '-')
            return true;
    }
    return false;
}

struct Conversion {
    std::string ascii;
    std::uint32_t errors;  // UIDNA_ERROR_... flags
};

// One ICU call; nothing when ICU fails outright (it refuses labels too long
// for its Punycode encoder, for one).
std::optional<Conversion> icu_name_to_ascii(std::string_view name) {
    if (name.size() > static_cast<std::size_t>(INT32_MAX / 4))
        return std::nullopt;
    std::string out(name.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t written = uidna_nameToASCII_UTF8(
            &idna(), name.data(), static_cast<std::int32_t>(name.size()), out.data(),
            static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.assign(static_cast<std::size_t>(written), '\0');
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        out.resize(static_cast<std::size_t>(written));
        return Conversion{std::move(out), info.errors};
    }
    return std::nullopt;
}

bool is_refused(const std::optional<Conversion>& conversion) {
    return !conversion || (conversion->errors & ~TOLERATED_IDNA_ERRORS) != 0;
}

bool breaks_bidi_rule(const std::optional<Conversion>& conversion) {
    return !conversion || (conversion->errors & UIDNA_ERROR_BIDI) != 0;
}

// Domains up to this length go to ICU in one call.
constexpr std::size_t PIECE_BYTES = 1024;

// Cuts the domain at dots into pieces of whole labels of about PIECE_BYTES
// (a longer label is a piece of its own).
std::vector<std::string_view> split_into_pieces(std::string_view domain) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t cut = 0;  // where the last label that fits ends
    for (std::size_t pos = 0;;) {
        const std::size_t dot = domain.find('.', pos);
        const std::size_t label_end = dot == std::string_view::npos ? domain.size() : dot;
        if (label_end - start > PIECE_BYTES && cut > start) {
            pieces.push_back(domain.substr(start, cut - start));
            start = cut + 1;
        }
        cut = label_end;
        if (dot == std::string_view::npos)
            break;
        pos = dot + 1;
    }
    pieces.push_back(domain.substr(start));
    return pieces;
}

// ICU rewrites a domain in place label by label, so one call on a long
// domain costs time in the square of its length. A long domain is converted
// in pieces of whole labels instead, with the same result: mapping, Punycode
// and every check but one act on single labels. The exception is the Bidi
// rule, which every label must pass once any label of the domain holds
// right-to-left text. Two probes per piece decide it: a piece holds such
// text exactly when "1." before it breaks the rule (a label may not begin
// with a digit there), and its labels pass the rule in such a domain exactly
// when a right-to-left label (U+05D0) before it does not break it.
Expected<std::string, HostError> icu_to_ascii(std::string_view domain) {
    const auto fail = Unexpected(HostError::invalid_domain);
    if (domain.size() <= PIECE_BYTES) {
        std::optional<Conversion> whole = icu_name_to_ascii(domain);
        if (is_refused(whole))
            return fail;
        return std::move(whole->ascii);
    }
    const std::vector<std::string_view> pieces = split_into_pieces(domain);
    std::string out;
    out.reserve(domain.size() + domain.size() / 2);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::optional<Conversion> converted = icu_name_to_ascii(pieces[i]);
        if (is_refused(converted))
            return fail;
        if (i != 0)
            out += '.';
        out += converted->ascii;
    }
    const auto holds_right_to_left = [](std::string_view piece) {
        if (is_ascii(piece) && !has_ace_label(piece))
            return false;  // ASCII is never right-to-left
        return breaks_bidi_rule(icu_name_to_ascii("1." + std::string(piece)));
    };
    if (std::any_of(pieces.begin(), pieces.end(), holds_right_to_left)) {
        for (const std::string_view piece : pieces) {
            if (breaks_bidi_rule(icu_name_to_ascii("\xD7\x90." + std::string(piece))))
                return fail;
        }
    }
    return out;
}

}  // namespace

Expected<std::string, HostError> domain_to_ascii(std::string_view domain) {
    std::string result;
    if (is_ascii(domain) && !has_ace_label(domain)) {
        // For such a domain the mapping does nothing but lower-case it, and
        // no check can fail; skip the converter.
        result.assign(domain);
        std::transform(result.begin(), result.end(), result.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        });
    } else {
        auto converted = icu_to_ascii(domain);
        if (!converted)
            return converted;
        result = std::move(*converted);
    }
    if (result.empty())
        return Unexpected(HostError::invalid_domain);
    return result;
}

namespace {

bool is_bracketed(std::string_view input) {
    return !input.empty() && input.front() == '[';
}

// "[" starts an IPv6 address, which must end with "]".
Expected<Host, HostError> parse_bracketed(std::string_view input) {
    if (input.size() < 2 || input.back() != ']')
        return Unexpected(HostError::invalid_ipv6);
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address)
        return Unexpected(address.error());
    return Host{HostKind::ipv6, serialize_ipv6(*address)};
}

}  // namespace

Expected<Host, HostError> parse_host(std::string_view input) {
    if (is_bracketed(input))
        return parse_bracketed(input);
    const std::string domain = utf8::to_valid(percent_decode(input));
    auto ascii = domain_to_ascii(domain);
    if (!ascii)
        return Unexpected(ascii.error());
    if (std::any_of(ascii->begin(), ascii->end(),
                    [](char c) { return is_forbidden_domain_byte(static_cast<unsigned char>(c)); }))
        return Unexpected(HostError::forbidden_code_point);
    if (ends_in_a_number(*ascii)) {
        auto address = parse_ipv4(*ascii);
        if (!address)
            return Unexpected(address.error());
        return Host{HostKind::ipv4, serialize_ipv4(*address)};
    }
    return Host{HostKind::domain, std::move(*ascii)};
}

Expected<Host, HostError> parse_opaque_host(std::string_view input) {
    if (is_bracketed(input))
        return parse_bracketed(input);
    if (std::any_of(input.begin(), input.end(),
                    [](char c) { return is_forbidden_host_byte(static_cast<unsigned char>(c)); }))
        return Unexpected(HostError::forbidden_code_point);
    std::string out;
    append_percent_encoded(out, input, C0_CONTROL_SET);
    if (out.empty())
        return Host{HostKind::empty, std::move(out)};
    return Host{HostKind::opaque, std::move(out)};
}

}  // namespace verrantel::url
