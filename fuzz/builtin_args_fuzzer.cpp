// The arguments of the built-in commands, made from the input as JSON values
// of every kind (numbers of any size, NaN and infinities among them, texts
// that name windows, events and targets, nested arrays and objects) and
// handed to the command as the bridge would after parsing. A listener for
// "ping" is in place, so that an emit of it is delivered. Each input runs on
// a small stack.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "bridge_harness.h"
#include "builtin_commands.h"

namespace {

using nlohmann::json;

constexpr std::array<const char*, 10> KEYS = {"x",    "y",       "label",   "event",   "target",
                                              "kind", "handler", "eventId", "payload", "text"};
constexpr std::array<const char*, 9> WORDS = {
    "main", "other", "ping", "Any", "AnyLabel", "App", "Window", "Webview", "WebviewWindow"};

std::string text(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) {
        return WORDS[in.ConsumeIntegralInRange<std::size_t>(0, WORDS.size() - 1)];
    }
    return in.ConsumeRandomLengthString(32);
}

json value(FuzzedDataProvider& in, int depth);

json object(FuzzedDataProvider& in, int depth) {
    json out = json::object();
    while (in.remaining_bytes() > 0 && in.ConsumeBool()) {
        const std::string key =
            in.ConsumeBool() ? KEYS[in.ConsumeIntegralInRange<std::size_t>(0, KEYS.size() - 1)]
                             : in.ConsumeRandomLengthString(8);
        out[key] = value(in, depth + 1);
    }
    return out;
}

json value(FuzzedDataProvider& in, int depth) {
    switch (in.ConsumeIntegralInRange(0, depth < 4 ? 8 : 6)) {
        case 0:
            return nullptr;
        case 1:
            return in.ConsumeBool();
        case 2:
            return in.ConsumeIntegral<std::int64_t>();
        case 3:
            return in.ConsumeIntegral<std::uint64_t>();
        case 4:
            return in.ConsumeFloatingPoint<double>();
        case 5: {
            constexpr std::array<double, 4> SPECIAL = {
                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity(), -0.0};
            return SPECIAL[in.ConsumeIntegralInRange<std::size_t>(0, SPECIAL.size() - 1)];
        }
        case 6:
            return text(in);
        case 7: {
            json out = json::array();
            while (in.remaining_bytes() > 0 && in.ConsumeBool()) {
                out.push_back(value(in, depth + 1));
            }
            return out;
        }
        default:
            return object(in, depth);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static verrantel::fuzz::BridgeHarness bridge;
    FuzzedDataProvider in(data, size);
    const auto commands = verrantel::platform::offered_builtin_commands();
    const std::string command(
        commands[in.ConsumeIntegralInRange<std::size_t>(0, commands.size() - 1)]);
    const json args = object(in, 0);
    verrantel::fuzz::on_small_stack([&] {
        bridge.run_builtin("plugin:event|listen", {{"event", "ping"}, {"handler", 1}});
        bridge.run_builtin(command, args);
        bridge.reset();
    });
    return 0;
}
