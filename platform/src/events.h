// Page event listeners: who listens for what, and the script that delivers
// one event to a page. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "verrantel/support/expected.h"

namespace verrantel::platform {

// Letters, digits, "-", "/", ":" and "_"; not empty.
bool is_valid_event_name(std::string_view name);

// Whom an event is sent to, or what a listener listens to.
struct EventTarget {
    enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
    Kind kind = Kind::Any;
    std::string label;  // for every kind but Any and App

    // {"kind": "Any"}, {"kind": "Window", "label": "main"}, ...
    static Expected<EventTarget, std::string> from_json(const nlohmann::json& value);
    // Whether an event sent to this target reaches the pages of a web view.
    bool reaches(std::string_view webview_label) const;
};

// (event id, handler id) of one listener.
using ListenerIds = std::pair<std::uint64_t, std::uint64_t>;

class ListenerRegistry {
public:
    // Records a listener of a web view's current document; returns its event
    // id, unique for the life of the application.
    std::uint64_t add(std::string webview, std::string event, EventTarget target,
                      std::uint64_t handler);
    // Removes one listener of a web view; false when there is none with the id.
    bool remove(std::string_view webview, std::uint64_t event_id);
    // Forgets every listener of a web view (its document was replaced).
    void clear(std::string_view webview);

    // The listeners per web view that an event reaches: sent to every
    // receiver (to == nullptr) or to one target.
    std::map<std::string, std::vector<ListenerIds>> reached_by(std::string_view event,
                                                               const EventTarget* to) const;
    std::size_t size() const { return listeners_.size(); }

private:
    struct Listener {
        std::string webview;
        std::string event;
        EventTarget target;
        std::uint64_t handler;
        std::uint64_t event_id;
    };
    std::vector<Listener> listeners_;
    std::uint64_t next_id_ = 1;
};

// A text as a JS string literal (a JSON string). Event payloads travel as
// such literals that the page parses itself, so that no payload can turn
// into code. Ill-formed UTF-8 becomes U+FFFD.
std::string js_string_literal(std::string_view text);

// The most bytes of an event's payload that one delivery script carries.
inline constexpr std::size_t DELIVERY_PIECE_BYTES = 1 << 20;

// Calls `run` with each script, in order, that runs a page's handlers for one
// event. A payload up to DELIVERY_PIECE_BYTES goes in one script:
//   window.__VERRANTEL_IPC__.deliver(event, [[eventId, handlerId], ...], payloadJson)
// A larger one is sent in pieces of at most that size, cut between
// characters, each in a script of its own
//   window.__VERRANTEL_IPC__.part(piece)
// and the last script delivers what the pieces make up (payloadJson null).
// So neither a script nor the copies the web view makes of it hold more than
// a piece of a payload, however large.
void for_each_delivery_script(std::string_view event, const std::vector<ListenerIds>& listeners,
                              std::string_view payload_json,
                              const std::function<void(const std::string& script)>& run);

// The application's own origin, and the URL of a page path inside it.
inline constexpr std::string_view PAGE_SCHEME = "verrantel";
inline constexpr std::string_view LOCAL_ORIGIN = "verrantel://localhost";
// A path inside the page files becomes verrantel://localhost/<path>; a URL
// with a scheme of its own stays as it is.
std::string page_url(std::string_view url_or_path);
// Whether a URL belongs to the application's own origin.
bool is_local_origin(std::string_view url);

}  // namespace verrantel::platform
