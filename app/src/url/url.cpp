#include "url/url.h"

#include <algorithm>
#include <vector>

#include "url/host.h"
#include "url/percent_encoding.h"
#include "verrantel/support/utf8.h"

namespace verrantel::url {

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

bool Url::is_special() const {
    return is_special_scheme(scheme_);
}

void Url::set_query_pairs(std::span<const QueryPair> pairs) {
    query_ = serialize_form_urlencoded(pairs);
}

void Url::remove_query() {
    query_.reset();
    strip_trailing_blanks_from_opaque_path();
}

void Url::strip_trailing_blanks_from_opaque_path() {
    if (!opaque_path_ || query_ || fragment_)
        return;
    const std::size_t end = path_.find_last_not_of(' ');
    path_.resize(end == std::string::npos ? 0 : end + 1);
}

std::string Url::href() const {
    std::string out;
    out.reserve(scheme_.size() + username_.size() + password_.size() + (host_ ? host_->size() : 0) +
                path_.size() + (query_ ? query_->size() : 0) + (fragment_ ? fragment_->size() : 0) +
                16);
    out += scheme_;
    out += ':';
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) {
                out += ':';
                out += password_;
            }
            out += '@';
        }
        out += *host_;
        if (port_) {
            out += ':';
            out += std::to_string(*port_);
        }
    } else if (!opaque_path_ && path_.starts_with("//")) {
        // Without "/." the empty first segment would read back as a host.
        out += "/.";
    }
    out += path_;
    if (query_) {
        out += '?';
        out += *query_;
    }
    if (fragment_) {
        out += '#';
        out += *fragment_;
    }
    return out;
}

namespace {

constexpr int END = -1;  // the code point after the last one

bool is_ascii_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}

char to_ascii_lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// "C:" or "C|".
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return to_ascii_lower(x) == to_ascii_lower(y);
           });
}

bool is_single_dot_segment(std::string_view s) {
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
           equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Well-formed UTF-8 without leading and trailing C0 controls and spaces and
// without any tab or line break.
std::string prepare_input(std::string_view raw) {
    const std::string valid = utf8::is_valid(raw) ? std::string() : utf8::to_valid(raw);
    std::string_view text = valid.empty() ? raw : std::string_view(valid);
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    return out;
}

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_authority_slashes,
    special_authority_ignore_slashes,
    path_or_authority,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

}  // namespace

// The parsing state machine. It walks the prepared input byte by byte: every
// delimiter is ASCII, and the bytes of a multi-byte character are copied or
// escaped together, so bytes serve as well as code points.
class UrlParser {
public:
    explicit UrlParser(std::string_view raw) : input_(prepare_input(raw)) {}

    Expected<Url, ParseError> run() {
        const auto size = static_cast<std::ptrdiff_t>(input_.size());
        for (;;) {
            const int c = p_ < size ? static_cast<unsigned char>(input_[p_]) : END;
            if (const std::optional<ParseError> error = step(c))
                return Unexpected(*error);
            if (p_ >= size)
                break;
            ++p_;
        }
        return std::move(url_);
    }

private:
    // Runs the current state on c; may move the pointer and change state.
    std::optional<ParseError> step(int c) {
        switch (state_) {
            case State::scheme_start:
                if (is_ascii_alpha(c)) {
                    buffer_ += to_ascii_lower(c);
                    state_ = State::scheme;
                } else {
                    state_ = State::no_scheme;
                    --p_;
                }
                return std::nullopt;

            case State::scheme:
                if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer_ += to_ascii_lower(c);
                } else if (c == ':') {
                    url_.scheme_ = std::move(buffer_);
                    buffer_.clear();
                    special_ = is_special_scheme(url_.scheme_);
                    if (url_.scheme_ == "file") {
                        state_ = State::file;
                    } else if (special_) {
                        state_ = State::special_authority_slashes;
                    } else if (next_is('/')) {
                        state_ = State::path_or_authority;
                        ++p_;
                    } else {
                        url_.opaque_path_ = true;
                        state_ = State::opaque_path;
                    }
                } else {
                    // Not a scheme after all: read the input again without one.
                    buffer_.clear();
                    state_ = State::no_scheme;
                    p_ = -1;
                }
                return std::nullopt;

            case State::no_scheme:
                // Only a base URL could resolve a relative reference.
                return ParseError::missing_scheme;

            case State::special_authority_slashes:
                state_ = State::special_authority_ignore_slashes;
                if (c == '/' && next_is('/'))
                    ++p_;
                else
                    --p_;
                return std::nullopt;

            case State::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state_ = State::authority;
                    --p_;
                }
                return std::nullopt;

            case State::path_or_authority:
                if (c == '/') {
                    state_ = State::authority;
                } else {
                    state_ = State::path;
                    --p_;
                }
                return std::nullopt;

            case State::authority:
                if (c == '@') {
                    take_credentials();
                } else if (ends_authority(c)) {
                    if (at_sign_seen_ && buffer_.empty())
                        return ParseError::missing_host;
                    // Read what followed the last "@" again, as the host.
                    p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
                    buffer_.clear();
                    state_ = State::host;
                } else {
                    buffer_ += static_cast<char>(c);
                }
                return std::nullopt;

            case State::host:
                if (c == ':' && !inside_brackets_) {
                    if (buffer_.empty())
                        return ParseError::missing_host;
                    if (!set_host(buffer_))
                        return ParseError::invalid_host;
                    buffer_.clear();
                    state_ = State::port;
                } else if (ends_authority(c)) {
                    --p_;
                    if (special_ && buffer_.empty())
                        return ParseError::missing_host;
                    if (!set_host(buffer_))
                        return ParseError::invalid_host;
                    buffer_.clear();
                    state_ = State::path_start;
                } else {
                    if (c == '[')
                        inside_brackets_ = true;
                    else if (c == ']')
                        inside_brackets_ = false;
                    buffer_ += static_cast<char>(c);
                }
                return std::nullopt;

            case State::port:
                if (is_ascii_digit(c)) {
                    buffer_ += static_cast<char>(c);
                } else if (ends_authority(c)) {
                    if (!buffer_.empty()) {
                        std::uint32_t port = 0;
                        for (const char digit : buffer_) {
                            port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                            if (port > 65535)
                                return ParseError::invalid_port;
                        }
                        if (default_port(url_.scheme_) == port)
                            url_.port_.reset();
                        else
                            url_.port_ = static_cast<std::uint16_t>(port);
                        buffer_.clear();
                    }
                    state_ = State::path_start;
                    --p_;
                } else {
                    return ParseError::invalid_port;
                }
                return std::nullopt;

            case State::file:
                url_.host_ = std::string();
                if (c == '/' || c == '\\') {
                    state_ = State::file_slash;
                } else {
                    state_ = State::path;
                    --p_;
                }
                return std::nullopt;

            case State::file_slash:
                if (c == '/' || c == '\\') {
                    state_ = State::file_host;
                } else {
                    state_ = State::path;
                    --p_;
                }
                return std::nullopt;

            case State::file_host:
                if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p_;
                    if (is_windows_drive_letter(buffer_)) {
                        // "file://C:/": the drive letter starts the path, and
                        // the buffer carries it there.
                        state_ = State::path;
                    } else {
                        if (buffer_.empty()) {
                            url_.host_ = std::string();
                        } else {
                            auto host = parse_host(buffer_);
                            if (!host)
                                return ParseError::invalid_host;
                            url_.host_ = host->serialized == "localhost"
                                             ? std::string()
                                             : std::move(host->serialized);
                            buffer_.clear();
                        }
                        state_ = State::path_start;
                    }
                } else {
                    buffer_ += static_cast<char>(c);
                }
                return std::nullopt;

            case State::path_start:
                if (special_) {
                    state_ = State::path;
                    if (c != '/' && c != '\\')
                        --p_;
                } else if (c == '?') {
                    url_.query_ = std::string();
                    state_ = State::query;
                } else if (c == '#') {
                    url_.fragment_ = std::string();
                    state_ = State::fragment;
                } else if (c != END) {
                    state_ = State::path;
                    if (c != '/')
                        --p_;
                }
                return std::nullopt;

            case State::path:
                if (c == END || is_slash(c) || c == '?' || c == '#') {
                    end_segment(is_slash(c));
                    if (c == '?') {
                        url_.query_ = std::string();
                        state_ = State::query;
                    } else if (c == '#') {
                        url_.fragment_ = std::string();
                        state_ = State::fragment;
                    }
                } else {
                    append_run(buffer_, special_ ? "/\\?#" : "/?#", PATH_SET);
                }
                return std::nullopt;

            case State::opaque_path:
                if (c == '?') {
                    url_.query_ = std::string();
                    state_ = State::query;
                } else if (c == '#') {
                    url_.fragment_ = std::string();
                    state_ = State::fragment;
                } else if (c != END) {
                    append_run(url_.path_, "?#", C0_CONTROL_SET);
                }
                return std::nullopt;

            case State::query:
                if (c == '#') {
                    url_.fragment_ = std::string();
                    state_ = State::fragment;
                } else if (c != END) {
                    append_run(*url_.query_, "#", special_ ? SPECIAL_QUERY_SET : QUERY_SET);
                }
                return std::nullopt;

            case State::fragment:
                if (c != END)
                    append_run(*url_.fragment_, "", FRAGMENT_SET);
                return std::nullopt;
        }
        return std::nullopt;
    }

    bool next_is(char c) const {
        const auto next = static_cast<std::size_t>(p_ + 1);
        return next < input_.size() && input_[next] == c;
    }

    bool is_slash(int c) const { return c == '/' || (special_ && c == '\\'); }

    // The code points that end the authority (and so the host and the port).
    bool ends_authority(int c) const { return c == END || is_slash(c) || c == '?' || c == '#'; }

    static void append_encoded(std::string& out, int c, const EncodeSet& set) {
        const auto byte = static_cast<unsigned char>(c);
        if (set.contains(byte))
            append_escaped(out, byte);
        else
            out += static_cast<char>(byte);
    }

    // Appends, encoded, the bytes from the pointer up to the next delimiter
    // (or the end), and leaves the pointer on the last of them: a long
    // component costs one pass, not one state step per byte.
    void append_run(std::string& out, std::string_view delimiters, const EncodeSet& set) {
        const auto start = static_cast<std::size_t>(p_);
        const std::size_t end = std::min(input_.find_first_of(delimiters, start), input_.size());
        append_percent_encoded(out, std::string_view(input_).substr(start, end - start), set);
        p_ = static_cast<std::ptrdiff_t>(end) - 1;
    }

    // Everything before an "@" is user name and password; a later "@" means
    // the earlier one belonged to them too.
    void take_credentials() {
        if (at_sign_seen_)
            (password_token_seen_ ? url_.password_ : url_.username_) += "%40";
        at_sign_seen_ = true;
        for (const char c : buffer_) {
            if (c == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            append_encoded(password_token_seen_ ? url_.password_ : url_.username_,
                           static_cast<unsigned char>(c), USERINFO_SET);
        }
        buffer_.clear();
    }

    bool set_host(std::string_view text) {
        auto host = special_ ? parse_host(text) : parse_opaque_host(text);
        if (!host)
            return false;
        url_.host_ = std::move(host->serialized);
        return true;
    }

    // A path segment ends: resolve "." and "..", or append it.
    void end_segment(bool followed_by_slash) {
        if (is_double_dot_segment(buffer_)) {
            shorten_path();
            if (!followed_by_slash)
                append_segment("");
        } else if (is_single_dot_segment(buffer_)) {
            if (!followed_by_slash)
                append_segment("");
        } else {
            if (url_.scheme_ == "file" && segment_starts_.empty() &&
                is_windows_drive_letter(buffer_))
                buffer_[1] = ':';
            append_segment(buffer_);
        }
        buffer_.clear();
    }

    void append_segment(std::string_view segment) {
        segment_starts_.push_back(url_.path_.size());
        url_.path_ += '/';
        url_.path_ += segment;
    }

    // Drops the last segment; a file URL keeps its drive letter.
    void shorten_path() {
        if (segment_starts_.empty())
            return;
        if (url_.scheme_ == "file" && segment_starts_.size() == 1 &&
            is_normalized_windows_drive_letter(std::string_view(url_.path_).substr(1)))
            return;
        url_.path_.resize(segment_starts_.back());
        segment_starts_.pop_back();
    }

    const std::string input_;
    std::ptrdiff_t p_ = 0;
    State state_ = State::scheme_start;
    Url url_;
    std::string buffer_;
    bool special_ = false;
    bool at_sign_seen_ = false;
    bool password_token_seen_ = false;
    bool inside_brackets_ = false;
    // Where each segment of the path begins in the serialised path; ".."
    // cuts the path back to the last one in constant time.
    std::vector<std::size_t> segment_starts_;
};

Expected<Url, ParseError> parse(std::string_view input) {
    return UrlParser(input).run();
}

}  // namespace verrantel::url
