// The application/x-www-form-urlencoded codec: a query as name/value pairs.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace verrantel::url {

// One name/value pair of a query, both decoded UTF-8 texts.
struct QueryPair {
    std::string name;
    std::string value;
    bool operator==(const QueryPair&) const = default;
};

// Splits the input at every "&", skipping empty pieces; each piece is split at
// its first "=" (a piece without one is all name, with an empty value); "+"
// becomes a blank, escapes are decoded, and the bytes are read as UTF-8 with
// U+FFFD for each ill-formed sequence.
std::vector<QueryPair> parse_form_urlencoded(std::string_view input);

// Writes the pairs as "name=value", joined by "&". ASCII letters and digits
// and "*", "-", ".", "_" stay as they are, a blank becomes "+", and every
// other byte of the text's UTF-8 becomes "%XX" with upper-case digits.
// Ill-formed UTF-8 in a text is written as U+FFFD.
std::string serialize_form_urlencoded(std::span<const QueryPair> pairs);

}  // namespace verrantel::url
