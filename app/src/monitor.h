// The clipboard monitor: the body of the one background thread that polls
// the clipboard's text and turns every new text into a clip.
//
// One poll: read the text; trim it; ignore it when empty or equal to the
// last text seen; remember it as seen; drop it while capture is paused or
// when it looks like a secret; otherwise classify it, clean its link,
// time-stamp it, store it (under `database`), put it at the front of the
// history (under `history`), and emit "clipboard-new" with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/app_state.h"
#include "verrantel/platform/app.h"
#include "verrantel/support/expected.h"

namespace verrantel {

// The pause after every poll, whatever the poll did.
inline constexpr std::chrono::milliseconds POLL_INTERVAL{400};

// The one event the monitor sends to the pages; its payload is one clip.
inline constexpr std::string_view CLIPBOARD_NEW_EVENT = "clipboard-new";

// What a poll needs from the world outside the capture core.
struct MonitorPorts {
    // The clipboard's text, or an error (no text, no owner, no answer).
    std::function<Expected<std::string, std::string>()> read_clipboard;
    // The shared state.
    std::function<AppState&()> state;
    // Emits an event with an already serialised JSON payload; errors are dropped.
    std::function<void(std::string_view event, std::string payload_json)> emit;
    // The current time in whole seconds since the Unix epoch (0 before it).
    std::function<std::uint64_t()> now;
};

// The seconds since the Unix epoch of the system clock; 0 before 1970.
std::uint64_t unix_seconds_now();
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time);

class ClipboardMonitor {
public:
    enum class Outcome {
        Idle,      // nothing new: read failed, empty text, or the last text seen
        Dropped,   // a new text, seen but not captured (paused, or a secret)
        Captured,  // a new clip was stored, added to the history and emitted
    };

    explicit ClipboardMonitor(MonitorPorts ports) : ports_(std::move(ports)) {}

    // One poll of the clipboard.
    Outcome poll();

    const std::string& last_seen() const { return last_seen_; }

private:
    MonitorPorts ports_;
    std::string last_seen_;
};

// The thread body: polls at once, then POLL_INTERVAL after the end of every
// poll, for the life of the process. Never returns.
[[noreturn]] void run_monitor(platform::AppHandle app);

}  // namespace verrantel
