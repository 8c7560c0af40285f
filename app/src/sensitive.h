// The sensitive-text filter: decides whether a captured text looks like a
// secret, which must then never be stored or shown.
//
// A text is sensitive when it holds an access token of a known form or the
// header line of a private-key block (anywhere), when the whole text is a
// payment-card number that passes the Luhn test, or when it is one long word
// that mixes ASCII letters and digits. The patterns are written in the
// portable syntax of pattern.h and compiled on first use.
#pragma once

#include <string>
#include <string_view>

namespace verrantel {

// Access tokens and private-key headers, case-insensitively.
//
// First branch: at a word boundary, the prefix of one of five token kinds
// followed by the shortest run its kind allows: an OpenAI-style secret key
// ("sk-"), a GitHub classic personal access token ("ghp_"), a Slack token
// ("xoxb-", "xoxa-", "xoxp-", "xoxr-", "xoxs-"), an AWS long-term access key
// id ("AKIA") and a Google API key ("AIza"). A longer run always begins with
// the shortest one, so asking only for the shortest finds the same texts and
// stops the search from reading the rest of a long run. Every prefix begins
// with a letter, a word character, so the boundary in front of it is written
// as what it then amounts to: no word character just before. (The two-sided
// form of \b would make the engine try every position of the text.)
//
// Second branch: the header line of a PEM private-key block of any key type
// ("-----BEGIN RSA PRIVATE KEY-----", "-----BEGIN PRIVATE KEY-----", ...),
// wherever it stands.
inline constexpr std::string_view TOKEN_PATTERN =
    R"((?i)(?<!\w)(?:sk-[a-z0-9]{10}|ghp_[a-z0-9]{20}|xox[baprs]-[a-z0-9-]{10})"
    R"(|AKIA[A-Z0-9]{12}|AIza[a-z0-9_-]{20}))"
    R"(|-----BEGIN [A-Z ]*PRIVATE KEY-----)";

// A whole text of 13 to 23 ASCII digits, blanks and hyphens that begins and
// ends with a digit.
inline constexpr std::string_view CARD_PATTERN = R"(^[0-9][0-9 \-]{11,21}[0-9]$)";

// True when the UTF-8 text, after trimming its white space, looks like a
// secret. Never fails; ill-formed UTF-8 is read as if each ill-formed sequence
// were U+FFFD.
bool is_sensitive(std::string_view text);

// The ASCII digits 0 to 9 of the text, in their order.
std::string ascii_digits(std::string_view text);

// Whether a string of ASCII digits passes the Luhn check-digit test. A string
// holding anything but ASCII digits does not pass.
bool passes_luhn(std::string_view digits);

}  // namespace verrantel
