// The content classifier: names the kind of content a captured text holds.
//
// Every text gets one of nine category names: "url", "email", "ip", "color",
// "number", "phone", "equation", "code" or "text". The patterns are written in
// the portable syntax of pattern.h; each is compiled the first time a text
// reaches its test and is then shared for the life of the process.
#pragma once

#include <array>
#include <string_view>

namespace verrantel {

// An http or https link: the whole text, without white space.
inline constexpr std::string_view URL_RE = R"(^https?://\S+$)";

// An e-mail address; at least one full stop follows the first label after
// the at sign.
inline constexpr std::string_view EMAIL_RE = R"(^[\w.+-]+@[\w-]+\.[\w.-]+$)";

// Four dot-separated groups of one to three digits, with no range check.
inline constexpr std::string_view IP_RE = R"(^(\d{1,3}\.){3}\d{1,3}$)";

// A bare domain name: an optional "www.", one or more labels of a-z, 0-9 and
// hyphens each followed by a full stop, and a last label of 2 to 24 letters,
// case-insensitively. The repetitions are possessive: a label can never end
// in a full stop, and the last label can never be followed by one, so giving
// back characters or labels could never produce a match. Written so, the
// search keeps no record per label and stays linear on any text.
inline constexpr std::string_view DOMAIN_RE = R"((?i)^(?:www\.)?(?:[a-z0-9-]++\.)++[a-z]{2,24}$)";

// An integer or a decimal number with a full stop or a comma. A run of
// digits is followed by a separator or the end, never by a digit, so it is
// taken whole (possessively) and a failed text is not retried digit by digit.
inline constexpr std::string_view NUMBER_RE = R"(^-?\d++([.,]\d++)?$)";

// At least seven digits, white space, parentheses, full stops and hyphens,
// with an optional leading plus sign. The run must reach the end of the text,
// so it too is taken whole.
inline constexpr std::string_view PHONE_RE = R"(^\+?[\d\s().-]{7,}+$)";

// A LaTeX command from a short list, or a span between two dollar signs on
// one line, anywhere in the text.
inline constexpr std::string_view EQUATION_RE =
    R"(\\(frac|sqrt|sum|int|alpha|beta|begin)\b|\$.+\$)";

// Last labels that make a dotted name a file name rather than a link.
inline constexpr std::array<std::string_view, 26> FILE_EXTENSIONS = {
    "md",  "rs",  "js",  "txt", "png", "jpg", "gif", "pdf",  "zip",  "css",  "doc",  "exe",  "dmg",
    "csv", "xml", "yml", "log", "mp3", "mp4", "mov", "jpeg", "json", "html", "docx", "yaml", "toml",
};

// Substrings that mark source code, tried in this order. The trailing blank
// of the first seven is part of the hint.
inline constexpr std::array<std::string_view, 9> CODE_HINTS = {
    "fn ", "def ", "function ", "const ", "let ", "import ", "class ", "=>", "};",
};

// The category of a UTF-8 text, after trimming its white space. The result
// names a static string. Never fails; ill-formed UTF-8 is read as if each
// ill-formed sequence were U+FFFD.
std::string_view classify_text(std::string_view text);

// True when the text contains one of CODE_HINTS (byte for byte, anywhere).
bool looks_like_code(std::string_view text);

}  // namespace verrantel
