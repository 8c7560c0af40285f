// The clipboard monitor: the body of the one background thread that polls
// the clipboard's text and turns every new text into a clip.
//
// One poll: read the text; trim it; ignore it when empty or equal to the
// last text seen; remember it as seen; drop it while capture is paused or
// when it looks like a secret; otherwise classify it, clean its link,
// time-stamp it, store it (under `database`), put it at the front of the
// history (under `history`), and emit "clipboard-new" with it.
//
// A text over the clipboard's read bound is not kept: it costs one line on
// standard error, and while it stays on the clipboard (the same taking of
// it) the polls ask only for the taking and do not transfer it again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app_state.h"
#include "verrantel/platform/app.h"
#include "verrantel/platform/clipboard.h"
#include "verrantel/support/expected.h"

namespace verrantel {

// The pause after every poll, whatever the poll did.
inline constexpr std::chrono::milliseconds POLL_INTERVAL{400};

// The one event the monitor sends to the pages; its payload is one clip.
inline constexpr std::string_view CLIPBOARD_NEW_EVENT = "clipboard-new";

// A read of the clipboard's text: the text, or why there is none.
using ClipboardRead = Expected<std::string, platform::clipboard::ReadError>;
// The clipboard's current taking, or why it could not be told.
using ClipboardTaking = Expected<platform::clipboard::Taking, std::string>;

// What a poll needs from the world outside the capture core.
struct MonitorPorts {
    // The clipboard's text, or an error (no text, no owner, no answer, a
    // text over the read bound).
    std::function<ClipboardRead()> read_clipboard;
    // The clipboard's current taking; asked only while a text over the read
    // bound may still be on the clipboard.
    std::function<ClipboardTaking()> clipboard_taking;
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
        Idle,      // nothing new: read failed, empty text, the last text seen, or
                   // the text over the read bound still on the clipboard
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
    // The last text over the read bound, until the clipboard's taking shows
    // that it has gone.
    std::optional<platform::clipboard::OverBound> over_bound_;
};

// The thread body: polls at once, then POLL_INTERVAL after the end of every
// poll, for the life of the process. Never returns.
[[noreturn]] void run_monitor(platform::AppHandle app);

}  // namespace verrantel
