// Host parsing and serialisation for URLs.
//
// A special URL's host (http, https, ws, wss, ftp, file) is a domain, an IPv4
// address or an IPv6 address: the text is percent-decoded, read as UTF-8,
// mapped to ASCII with IDNA (UTS #46, through ICU) and then checked for IPv4
// form. Any other scheme's host is opaque: it is kept as written, with
// controls and non-ASCII bytes percent-encoded.
#pragma once

#include <string>
#include <string_view>

#include "verrantel/support/expected.h"

namespace verrantel::url {

enum class HostError {
    invalid_domain,        // IDNA refused the domain, or it maps to nothing
    forbidden_code_point,  // a character that no host may contain
    invalid_ipv4,          // ends in a number but is no IPv4 address
    invalid_ipv6,          // a bracketed address that does not parse
};

enum class HostKind { domain, ipv4, ipv6, opaque, empty };

struct Host {
    HostKind kind;
    std::string serialized;  // as written in a URL: "[...]" around IPv6
};

// Parses the host text of a special URL (not percent-decoded yet).
Expected<Host, HostError> parse_host(std::string_view input);

// Parses the host text of a URL whose scheme is not special.
Expected<Host, HostError> parse_opaque_host(std::string_view input);

// Domain to ASCII with the URL rules: UTS #46 ToASCII with CheckBidi,
// CheckJoiners and nontransitional processing, without the STD3 rules, the
// hyphen checks or the DNS length limits; an empty result is a failure. The
// input is well-formed UTF-8.
Expected<std::string, HostError> domain_to_ascii(std::string_view domain);

}  // namespace verrantel::url
