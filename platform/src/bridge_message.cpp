/*
 * Reads the text of a page's bridge message in two stages. A bracket scan first bounds how deeply
 * it nests, so no recursive parse or copy sees a deeper text. Then nlohmann::json parses it
 * without exceptions, the object must carry a string "cmd", and "args" is taken only when it is an
 * object or null. json_kind names the kind of a wrong value in the refusal's text.
 */
#include "bridge_message.h"

#include <algorithm>

namespace verrantel::platform {

std::size_t json_nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The depth rises before it is compared, so the outermost bracket already counts as 1;
            // `{"a":[1]}` gives 2.
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Without the depth guard, a stray closer in a text that is not JSON would wrap the
            // unsigned depth around.
            --depth;
        }
    }
    return deepest;
}

std::string json_kind(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return "boolean `" + value.dump() + "`";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case nlohmann::json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        default:
            // Every type not named above falls here, strings among them.
            return "string";
    }
}

Expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text) {
    if (json_nesting_depth(text) > MAX_BRIDGE_MESSAGE_DEPTH) {
        return Unexpected("invalid bridge message: JSON nested deeper than " +
                          std::to_string(MAX_BRIDGE_MESSAGE_DEPTH) + " levels");
    }
    // With exceptions off, a malformed text yields a discarded value, which is_object rejects just
    // below.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        return Unexpected(
            std::string("invalid bridge message: expected {\"cmd\": <name>, \"args\": {...}}"));
    }
    BridgeMessage message{parsed["cmd"].get<std::string>(), nlohmann::json::object()};
    // A missing or null "args" keeps the empty object set just above.
    if (const auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) {
        if (!args->is_object()) {
            return Unexpected("invalid args for command " + message.command +
                              ": expected a JSON object, got " + json_kind(*args));
        }
        message.args = std::move(*args);
    }
    return message;
}

}  // namespace verrantel::platform
