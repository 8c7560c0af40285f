/*
 * Keeps the page event listeners and builds the scripts that hand one event to a page.
 * EventTarget::from_json parses a target object, and reaches decides whether a target covers a web
 * view. ListenerRegistry stores listeners in registration order, with ids from a counter that only
 * grows, and reached_by groups the listeners that one event reaches by web view.
 * for_each_delivery_script turns one web view's listeners and the payload into one script, or into
 * several when the payload is larger than DELIVERY_PIECE_BYTES, and every text in them is written
 * as a JSON string literal. page_url and is_local_origin map page paths into the application's own
 * origin and check URLs against it.
 */
#include "events.h"

#include <algorithm>
#include <cctype>

#include "verrantel/support/json_string.h"
#include "verrantel/support/utf8.h"

namespace verrantel::platform {

// An empty name fails at once. The cast to unsigned char keeps bytes above 0x7F from reaching
// isalnum as negative values.
bool is_valid_event_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
               c == '_';
    });
}

// The kind must equal one of the six names exactly, case included. Any and App ignore a label if
// one is present. The four other kinds fail without a string label, so {"kind":"Window"} is
// rejected.
Expected<EventTarget, std::string> EventTarget::from_json(const nlohmann::json& value) {
    using Kind = EventTarget::Kind;
    if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string()) {
        return Unexpected(std::string("an event target is an object with a \"kind\""));
    }
    static const std::pair<std::string_view, Kind> KINDS[] = {
        {"Any", Kind::Any},         {"AnyLabel", Kind::AnyLabel},
        {"App", Kind::App},         {"Window", Kind::Window},
        {"Webview", Kind::Webview}, {"WebviewWindow", Kind::WebviewWindow},
    };
    const std::string& kind = value["kind"].get_ref<const std::string&>();
    for (const auto& [name, k] : KINDS) {
        if (kind == name) {
            EventTarget target{k, {}};
            if (k != Kind::Any && k != Kind::App) {
                if (!value.contains("label") || !value["label"].is_string()) {
                    return Unexpected("an event target of kind " + kind + " needs a \"label\"");
                }
                target.label = value["label"].get<std::string>();
            }
            return target;
        }
    }
    return Unexpected("unknown event target kind \"" + kind + "\"");
}

// Every labelled kind compares only the label, so AnyLabel, Window, Webview and WebviewWindow act
// alike here.
bool EventTarget::reaches(std::string_view webview_label) const {
    switch (kind) {
        case Kind::Any:
            return true;
        case Kind::App:
            return false;  // host-side listeners only
        default:
            return label == webview_label;
    }
}

std::uint64_t ListenerRegistry::add(std::string webview, std::string event, EventTarget target,
                                    std::uint64_t handler) {
    // Ids start at 1 and are never reused, so the id of a removed listener is not handed out
    // again.
    const std::uint64_t id = next_id_++;
    listeners_.push_back({std::move(webview), std::move(event), std::move(target), handler, id});
    return id;
}

bool ListenerRegistry::remove(std::string_view webview, std::uint64_t event_id) {
    // Both the web view and the id must match, so a call naming another web view's id removes
    // nothing.
    const auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
        return l.webview == webview && l.event_id == event_id;
    });
    if (it == listeners_.end()) {
        return false;
    }
    listeners_.erase(it);
    return true;
}

void ListenerRegistry::clear(std::string_view webview) {
    std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview; });
}

// With to == nullptr, every listener of the event is included, whatever its target. Example: a
// listener in web view "main" bound to Window "main" gets an event sent to Webview "main", but not
// one sent to Window "other". Within each web view the ids keep registration order.
std::map<std::string, std::vector<ListenerIds>> ListenerRegistry::reached_by(
    std::string_view event, const EventTarget* to) const {
    std::map<std::string, std::vector<ListenerIds>> out;
    for (const Listener& l : listeners_) {
        if (l.event != event) {
            continue;
        }
        if (to != nullptr) {
            // Sent to one target: it must reach the listener's web view, and
            // a listener bound to a label takes only what is sent there.
            if (!to->reaches(l.webview)) {
                continue;
            }
            // A listener bound to Any takes every targeted event that reaches its web view.
            // Otherwise only the labels are compared, never the kinds.
            if (l.target.kind != EventTarget::Kind::Any && l.target.label != to->label) {
                continue;
            }
        }
        out[l.webview].emplace_back(l.event_id, l.handler);
    }
    return out;
}

namespace {

// Appends the text as a JS string literal (see js_string_literal).
void append_js_string_literal(std::string& out, std::string_view text) {
    if (utf8::is_valid(text)) {
        // The reserve covers the text and its two quotes. Escapes grow the string past that as
        // needed.
        out.reserve(out.size() + text.size() + 2);
        append_json_string(out, text);
    } else {
        // Ill-formed input is first made valid, so the literal is always well-formed UTF-8.
        append_json_string(out, utf8::to_valid(text));
    }
}

// Each script first checks that the bridge object exists, so on a page without it the script only
// evaluates to false.
constexpr std::string_view IPC = "window.__VERRANTEL_IPC__&&window.__VERRANTEL_IPC__.";

// The end of the piece that starts at `start`: at most DELIVERY_PIECE_BYTES
// on, moved back to the start of a UTF-8 sequence so that no character is
// cut in two.
std::size_t piece_end(std::string_view text, std::size_t start) {
    // The piece-end rule in numbers: if a 4-byte character starts 2 bytes before the limit, end
    // lands on a continuation byte (10xxxxxx) and steps back 2 bytes to the lead byte. The start +
    // 1 bound keeps every piece at least one byte long, so the caller's loop always moves forward.
    std::size_t end = start + DELIVERY_PIECE_BYTES;
    if (end >= text.size()) {
        return text.size();
    }
    while (end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

}  // namespace

std::string js_string_literal(std::string_view text) {
    std::string literal;
    append_js_string_literal(literal, text);
    return literal;
}

void for_each_delivery_script(std::string_view event, const std::vector<ListenerIds>& listeners,
                              std::string_view payload_json,
                              const std::function<void(const std::string& script)>& run) {
    // A payload of exactly DELIVERY_PIECE_BYTES still travels whole. One of 2.5 MiB gives three
    // part scripts of about 1, 1 and 0.5 MiB, then a deliver script with null.
    const bool in_pieces = payload_json.size() > DELIVERY_PIECE_BYTES;
    if (in_pieces) {
        for (std::size_t start = 0; start < payload_json.size();) {
            const std::size_t end = piece_end(payload_json, start);
            std::string script(IPC);
            script += "part(";
            append_js_string_literal(script, payload_json.substr(start, end - start));
            script += ')';
            run(script);
            start = end;
        }
    }
    std::string script(IPC);
    script += "deliver(";
    append_js_string_literal(script, event);
    script += ",[";
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        if (i > 0) {
            script += ',';
        }
        // Each listener is written as [eventId,handlerId] in decimal.
        script += '[' + std::to_string(listeners[i].first) + ',' +
                  std::to_string(listeners[i].second) + ']';
    }
    script += "],";
    if (in_pieces) {
        script += "null";
    } else {
        append_js_string_literal(script, payload_json);
    }
    script += ')';
    run(script);
}

std::string page_url(std::string_view url) {
    // A scheme: a letter, then letters, digits, "+", "-", "." up to ":".
    const std::size_t colon = url.find(':');
    if (colon != std::string_view::npos && colon > 0 &&
        std::isalpha(static_cast<unsigned char>(url[0])) &&
        std::all_of(url.begin(), url.begin() + colon, [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        })) {
        return std::string(url);
    }
    while (url.starts_with('/')) {
        url.remove_prefix(1);
    }
    return std::string(LOCAL_ORIGIN) + "/" + std::string(url);
}

bool is_local_origin(std::string_view url) {
    const auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return out;
    };
    // LOCAL_ORIGIN is lowercase, so lowering only the URL's prefix makes the comparison
    // case-insensitive.
    if (url.size() < LOCAL_ORIGIN.size() ||
        lower(url.substr(0, LOCAL_ORIGIN.size())) != LOCAL_ORIGIN) {
        return false;
    }
    // The authority must end right after the host: "verrantel://localhost.evil"
    // or "verrantel://localhost:1@x" are other origins.
    const std::string_view rest = url.substr(LOCAL_ORIGIN.size());
    return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

}  // namespace verrantel::platform
