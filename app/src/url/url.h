// Absolute URLs: parsing without a base URL, the parsed record, its
// serialisation, and replacing or removing its query.
//
// Parsing follows the WHATWG URL parsing rules for an absolute URL string.
// Special schemes (http, https, ws, wss, ftp, file) get their full treatment:
// credentials, a domain, IPv4 or IPv6 host, a port without the scheme's
// default, a path with "." and ".." segments resolved and "\" read as "/",
// and each component percent-encoded with its own set. Other schemes get an
// opaque host or an opaque path. Input that is not well-formed UTF-8 reads
// as if each ill-formed sequence were U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "url/form_urlencoded.h"
#include "verrantel/support/expected.h"

namespace verrantel::url {

enum class ParseError {
    missing_scheme,  // no scheme: a relative reference, or not a URL at all
    missing_host,    // a special URL without a host, or credentials without one
    invalid_host,    // the host does not parse
    invalid_port,    // a port with other characters than digits, or above 65535
};

class UrlParser;

class Url {
public:
    // Lower-case, without the ":".
    const std::string& scheme() const { return scheme_; }
    bool is_special() const;
    // Percent-encoded, possibly empty.
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    // The serialised host (IPv6 in brackets; empty for "file:///"), or none.
    const std::optional<std::string>& host() const { return host_; }
    // Absent when the URL has none or it is the scheme's default.
    std::optional<std::uint16_t> port() const { return port_; }
    // The serialised path: "/"-prefixed segments, or the opaque path as is.
    const std::string& path() const { return path_; }
    bool has_opaque_path() const { return opaque_path_; }
    // Without the "?"; may be empty.
    const std::optional<std::string>& query() const { return query_; }
    // Without the "#"; may be empty.
    const std::optional<std::string>& fragment() const { return fragment_; }

    // Replaces the query with the pairs in application/x-www-form-urlencoded
    // form. No pairs leave an empty query: the URL still ends its path with "?".
    void set_query_pairs(std::span<const QueryPair> pairs);
    // Removes the query and its "?"; the fragment stays. An opaque path then
    // left at the end of the URL loses its trailing blanks, which parsing the
    // serialised URL again would drop.
    void remove_query();

    // The URL as text, fragment included.
    std::string href() const;

private:
    friend class UrlParser;
    Url() = default;
    // With neither query nor fragment after it, an opaque path cannot end in
    // a blank: the parser trims those from the end of its input.
    void strip_trailing_blanks_from_opaque_path();

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    std::string path_;
    bool opaque_path_ = false;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Parses an absolute URL string; a relative reference fails.
Expected<Url, ParseError> parse(std::string_view input);

// The port that a special scheme implies, if any.
std::optional<std::uint16_t> default_port(std::string_view scheme);

bool is_special_scheme(std::string_view scheme);

}  // namespace verrantel::url
