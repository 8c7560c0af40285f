/*
 * Answers the commands the framework offers itself, from one table keyed by the full name
 * "plugin:<plugin>|<name>". run_builtin_command finds the entry, wraps the core, the arguments,
 * the caller and the short name in a Call, and sends the handler's JSON or error text back through
 * the answer. The window queries read one WindowInfo from the backend, for the "label" argument or
 * else the caller's window, and pick a field from it. The event commands validate the event name,
 * then register or remove listeners or pass a payload to AppCore::emit.
 */
#include "builtin_commands.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "app_core.h"

namespace verrantel::platform {

namespace {

using json = nlohmann::json;

// The answer of one command: a JSON value, or an error text.
using Result = Expected<json, std::string>;

// Holds only references, so a Call must not outlive the command string, the arguments and the
// caller it was made from; run_builtin_command keeps it for one handler call.
struct Call {
    AppCore& core;
    const json& args;
    const Caller& caller;
    std::string_view name;  // the command without its plugin

    // Uses the short name, e.g. "listen" rather than "plugin:event|listen".
    std::string error_prefix() const {
        return "invalid args for command `" + std::string(name) + "`: ";
    }
    // The window a query is about: the "label" argument, else the caller's.
    Expected<std::string, std::string> label() const {
        // A null label counts as absent, so it falls back to the caller's window.
        if (const auto it = args.find("label"); it != args.end() && !it->is_null()) {
            if (!it->is_string()) {
                return Unexpected(error_prefix() + "`label` must be a string");
            }
            return it->get<std::string>();
        }
        return caller.window_label;
    }
    Expected<WindowInfo, std::string> info() const {
        auto which = label();
        if (!which) {
            return Unexpected(std::move(which).error());
        }
        // An error from the backend, such as a label it does not know, reaches the page unchanged.
        return core.backend().window_info(*which);
    }
};

json size_json(int width, int height) {
    return {{"width", width}, {"height", height}};
}
json position_json(int x, int y) {
    return {{"x", x}, {"y", y}};
}
// A monitor the backend cannot report becomes JSON null, not an error.
json monitor_json(const std::optional<MonitorInfo>& m) {
    if (!m) {
        return nullptr;
    }
    return {{"name", m->name},
            {"size", size_json(m->width, m->height)},
            {"position", position_json(m->x, m->y)},
            {"scaleFactor", m->scale_factor}};
}

// A coordinate cut towards zero to a whole pixel; nothing when that lies
// outside the range of an int (a point on no screen) or is not a number.
std::optional<int> whole_pixel(double value) {
    // Truncation moves toward zero, so 1920.9 gives 1920 and -0.5 gives 0.
    const double whole = std::trunc(value);
    // The negated form also refuses NaN, since every comparison with NaN is false; 3e9 lies above
    // the int range and is refused too.
    if (!(whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(whole);
}

// A query of one window's state.
template <class F>
Result window_query(const Call& call, F&& pick) {
    // Both a bad label and a failed backend query end here, before pick runs.
    auto info = call.info();
    if (!info) {
        return Unexpected(std::move(info).error());
    }
    // Whatever pick returns (a string, number, bool or JSON object) is wrapped as the JSON result.
    return json(pick(*info));
}

Result event_command(const Call& call) {
    const json& args = call.args;
    // All four event commands share this check and run it first, so a bad event name is refused
    // before any other argument is read.
    const auto event_name = [&]() -> Expected<std::string, std::string> {
        const auto it = args.find("event");
        if (it == args.end() || !it->is_string()) {
            return Unexpected(call.error_prefix() + "`event` must be a string");
        }
        std::string event = it->get<std::string>();
        if (!is_valid_event_name(event)) {
            return Unexpected(std::string(
                "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
        }
        return event;
    };
    auto event = event_name();
    if (!event) {
        return Unexpected(std::move(event).error());
    }
    if (call.name == "listen") {
        EventTarget target;
        // An absent or null target leaves a default-constructed EventTarget.
        if (const auto it = args.find("target"); it != args.end() && !it->is_null()) {
            auto parsed = EventTarget::from_json(*it);
            if (!parsed) {
                return Unexpected(call.error_prefix() + parsed.error());
            }
            target = std::move(*parsed);
        }
        const auto handler = args.find("handler");
        // Only a non-negative integer is accepted; a negative or fractional handler id is refused.
        if (handler == args.end() || !handler->is_number_unsigned()) {
            return Unexpected(call.error_prefix() + "`handler` must be a callback id");
        }
        // The listener is filed under the calling web view, and the id the registry returns is the
        // page's answer.
        return json(call.core.listeners().add(call.caller.webview_label, std::move(*event),
                                              std::move(target), handler->get<std::uint64_t>()));
    }
    if (call.name == "unlisten") {
        const auto id = args.find("eventId");
        if (id == args.end() || !id->is_number_unsigned()) {
            return Unexpected(call.error_prefix() + "`eventId` must be a listener id");
        }
        // The result is null whether or not a listener with that id was found.
        call.core.listeners().remove(call.caller.webview_label, id->get<std::uint64_t>());
        return json(nullptr);
    }
    // A missing payload is sent as null. With the replace handler, invalid UTF-8 in a string is
    // substituted instead of making dump throw.
    const json payload = args.contains("payload") ? args["payload"] : json(nullptr);
    std::string payload_json = payload.dump(-1, ' ', false, json::error_handler_t::replace);
    if (call.name == "emit") {
        // A null target pointer sends the event with no target.
        if (auto sent = call.core.emit(*event, std::move(payload_json), nullptr); !sent) {
            return Unexpected(std::move(sent).error());
        }
        return json(nullptr);
    }
    // emit_to
    const auto it = args.find("target");
    // Unlike listen, emit_to requires a target, and a null one is passed on to
    // EventTarget::from_json.
    if (it == args.end()) {
        return Unexpected(call.error_prefix() + "`target` is missing");
    }
    // A bare string such as "main" is read as an AnyLabel target with that label; any other value
    // goes through EventTarget::from_json.
    auto target = it->is_string() ? Expected<EventTarget, std::string>(EventTarget{
                                        EventTarget::Kind::AnyLabel, it->get<std::string>()})
                                  : EventTarget::from_json(*it);
    if (!target) {
        return Unexpected(call.error_prefix() + target.error());
    }
    if (auto sent = call.core.emit(*event, std::move(payload_json), &*target); !sent) {
        return Unexpected(std::move(sent).error());
    }
    return json(nullptr);
}

using Handler = Result (*)(const Call&);

const std::map<std::string_view, Handler>& handlers() {
    // Built once on first use, and the language makes that first initialisation thread-safe. The
    // string_view keys point at literals, so they stay valid.
    static const std::map<std::string_view, Handler> table{
        {"plugin:event|listen", event_command},
        {"plugin:event|unlisten", event_command},
        {"plugin:event|emit", event_command},
        {"plugin:event|emit_to", event_command},
        {"plugin:app|version",
         [](const Call& c) -> Result { return json(c.core.context().config.version); }},
        {"plugin:app|name",
         [](const Call& c) -> Result { return json(c.core.context().config.product_name); }},
        {"plugin:app|platform_version",
         [](const Call&) -> Result { return json(std::string(PLATFORM_VERSION)); }},
        {"plugin:app|identifier",
         [](const Call& c) -> Result { return json(c.core.context().config.identifier); }},
        // Not run from an installer package.
        {"plugin:app|bundle_type", [](const Call&) -> Result { return json(nullptr); }},
        {"plugin:app|supports_multiple_windows", [](const Call&) -> Result { return json(true); }},
        {"plugin:window|get_all_windows",
         [](const Call& c) -> Result { return json(c.core.backend().window_labels()); }},
        {"plugin:window|title",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.title; });
         }},
        {"plugin:window|scale_factor",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.scale_factor; });
         }},
        {"plugin:window|inner_position",
         [](const Call& c) {
             return window_query(
                 c, [](const WindowInfo& i) { return position_json(i.inner_x, i.inner_y); });
         }},
        {"plugin:window|outer_position",
         [](const Call& c) {
             return window_query(
                 c, [](const WindowInfo& i) { return position_json(i.outer_x, i.outer_y); });
         }},
        {"plugin:window|inner_size",
         [](const Call& c) {
             return window_query(
                 c, [](const WindowInfo& i) { return size_json(i.inner_width, i.inner_height); });
         }},
        {"plugin:window|outer_size",
         [](const Call& c) {
             return window_query(
                 c, [](const WindowInfo& i) { return size_json(i.outer_width, i.outer_height); });
         }},
        {"plugin:window|is_fullscreen",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.fullscreen; });
         }},
        {"plugin:window|is_minimized",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.minimized; });
         }},
        {"plugin:window|is_maximized",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.maximized; });
         }},
        {"plugin:window|is_focused",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.focused; });
         }},
        {"plugin:window|is_decorated",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.decorated; });
         }},
        {"plugin:window|is_resizable",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.resizable; });
         }},
        {"plugin:window|is_maximizable",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.maximizable; });
         }},
        {"plugin:window|is_minimizable",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.minimizable; });
         }},
        {"plugin:window|is_closable",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.closable; });
         }},
        {"plugin:window|is_visible",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.visible; });
         }},
        {"plugin:window|is_enabled",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.enabled; });
         }},
        {"plugin:window|is_always_on_top",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) { return i.always_on_top; });
         }},
        {"plugin:window|theme",
         [](const Call& c) {
             return window_query(c, [](const WindowInfo& i) {
                 return std::string(i.dark_theme ? "dark" : "light");
             });
         }},
        {"plugin:window|current_monitor",
         [](const Call& c) -> Result {
             auto label = c.label();
             if (!label) {
                 return Unexpected(std::move(label).error());
             }
             // Checked first so that an unknown label is an error, rather than the null that a
             // missing monitor gives.
             if (!c.core.backend().has_window(*label)) {
                 return Unexpected("no window labelled \"" + *label + "\"");
             }
             return monitor_json(c.core.backend().current_monitor(*label));
         }},
        {"plugin:window|primary_monitor",
         [](const Call& c) -> Result { return monitor_json(c.core.backend().primary_monitor()); }},
        {"plugin:window|available_monitors",
         [](const Call& c) -> Result {
             json out = json::array();
             for (const MonitorInfo& m : c.core.backend().monitors()) {
                 out.push_back(monitor_json(m));
             }
             return out;
         }},
        {"plugin:window|monitor_from_point",
         [](const Call& c) -> Result {
             const auto x = c.args.find("x");
             const auto y = c.args.find("y");
             // is_number accepts integers and floats alike, and both are then read as double.
             if (x == c.args.end() || y == c.args.end() || !x->is_number() || !y->is_number()) {
                 return Unexpected(c.error_prefix() + "`x` and `y` must be numbers");
             }
             const std::optional<int> px = whole_pixel(x->get<double>());
             const std::optional<int> py = whole_pixel(y->get<double>());
             // E.g. an x of 1e10 does not fit an int and is refused with the range named.
             if (!px || !py) {
                 return Unexpected(c.error_prefix() +
                                   "`x` and `y` must be numbers from -2147483648 to 2147483647");
             }
             return monitor_json(c.core.backend().monitor_at(*px, *py));
         }},
        {"plugin:window|cursor_position",
         [](const Call& c) -> Result {
             const auto position = c.core.backend().cursor_position();
             if (!position) {
                 // Unlike a missing monitor, a missing cursor position is an error, not null.
                 return Unexpected(std::string("the cursor position is not available"));
             }
             return position_json(position->first, position->second);
         }},
        {"plugin:webview|get_all_webviews",
         [](const Call& c) -> Result {
             // Each window carries one web view under the same label, so the list is the window
             // labels paired with themselves.
             json out = json::array();
             for (const std::string& label : c.core.backend().window_labels()) {
                 out.push_back({{"label", label}, {"windowLabel", label}});
             }
             return out;
         }},
        // The web view fills its window.
        {"plugin:webview|webview_position",
         [](const Call& c) {
             // The label is still looked up, so an unknown window is an error even though the
             // position is always 0, 0.
             return window_query(c, [](const WindowInfo&) { return position_json(0, 0); });
         }},
        {"plugin:webview|webview_size",
         [](const Call& c) {
             // Because the web view fills its window, its size is the window's inner size.
             return window_query(
                 c, [](const WindowInfo& i) { return size_json(i.inner_width, i.inner_height); });
         }},
    };
    return table;
}

}  // namespace

void run_builtin_command(AppCore& core, const std::string& command, const nlohmann::json& args,
                         const Caller& caller, const Answer& answer) {
    const auto& table = handlers();
    const auto it = table.find(command);
    // An unknown name is refused with its full name, quoted as a JavaScript string literal.
    if (it == table.end()) {
        answer(false,
               js_string_literal("Command " + command + " is not offered by this framework"));
        return;
    }
    // Every key in the table contains '|', so once the lookup has succeeded bar is never npos;
    // "plugin:window|title" gives the short name "title".
    const std::size_t bar = command.find('|');
    const Call call{core, args, caller, std::string_view(command).substr(bar + 1)};
    Result result = it->second(call);
    if (result) {
        // The result is dumped compactly with invalid UTF-8 replaced, while an error text is
        // turned into a string literal; the bool tells which of the two the page gets.
        answer(true, result->dump(-1, ' ', false, json::error_handler_t::replace));
    } else {
        answer(false, js_string_literal(result.error()));
    }
}

std::span<const std::string_view> offered_builtin_commands() {
    // The names come out in the map's order, sorted by key, and are collected once; the span views
    // this static vector, so it stays valid for the program's life.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& [name, handler] : handlers()) {
            out.push_back(name);
        }
        return out;
    }();
    return names;
}

}  // namespace verrantel::platform
