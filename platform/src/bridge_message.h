// A page's call as the bridge carries it, {"cmd": <name>, "args": {...}},
// read from its text before any command sees it.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "verrantel/support/expected.h"

namespace verrantel::platform {

// How deeply arrays and objects may nest in a bridge message, the message
// object itself counting as the first level. Copying and serialising a JSON
// value recurse once per level, so without a bound a page could overflow the
// main thread's stack; the page's own calls nest a handful of levels.
inline constexpr std::size_t MAX_BRIDGE_MESSAGE_DEPTH = 256;

struct BridgeMessage {
    std::string command;
    nlohmann::json args;  // always an object; {} when the message has none
};

// The deepest nesting of arrays and objects in a JSON text, found in one
// pass without recursion; brackets inside strings do not count. On a text
// that is not JSON the answer is only an upper bound of no meaning.
std::size_t json_nesting_depth(std::string_view text);

// The kind of a JSON value as the argument errors name it: "null",
// "boolean `true`", "integer `1`", "floating point `1.5`", "string",
// "sequence" or "map".
std::string json_kind(const nlohmann::json& value);

// The command and its arguments, or the refusal the page gets: a text nested
// deeper than MAX_BRIDGE_MESSAGE_DEPTH is refused before it is parsed, as is
// one that is not such an object or whose "args" is neither an object nor
// null.
Expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text);

}  // namespace verrantel::platform
