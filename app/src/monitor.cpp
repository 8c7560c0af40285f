#include "monitor.h"

#include <cstdio>
#include <thread>

#include "classify.h"
#include "linkclean.h"
#include "sensitive.h"
#include "verrantel/platform/clipboard.h"
#include "white_space.h"

namespace verrantel {

std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
    const auto since_epoch = time.time_since_epoch();
    if (since_epoch.count() < 0)
        return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

std::uint64_t unix_seconds_now() {
    return unix_seconds(std::chrono::system_clock::now());
}

ClipboardMonitor::Outcome ClipboardMonitor::poll() {
    if (over_bound_) {
        // A few small round trips to the owner instead of a transfer of
        // hundreds of megabytes; any other answer reads again.
        auto taking = ports_.clipboard_taking();
        if (taking && over_bound_->came_from(*taking))
            return Outcome::Idle;
        over_bound_.reset();
    }
    auto read = ports_.read_clipboard();
    if (!read) {
        over_bound_ = read.error().over_bound;
        if (over_bound_) {
            std::fprintf(stderr,
                         "Clipboard text over %zu bytes was not kept: %zu bytes of it were read\n",
                         platform::clipboard::MAX_READ_BYTES, over_bound_->bytes_read);
        }
        return Outcome::Idle;
    }

    const std::string_view trimmed = trim_white_space(*read);
    if (trimmed.empty() || trimmed == last_seen_)
        return Outcome::Idle;
    // From here on the text counts as seen, whatever is decided below. The
    // read buffer becomes the last text seen, trimmed in place, so a large
    // text is not copied for it and the previous one is freed at once.
    const std::size_t start = static_cast<std::size_t>(trimmed.data() - read->data());
    const std::size_t length = trimmed.size();
    last_seen_ = std::move(*read);
    last_seen_.erase(start + length).erase(0, start);
    const std::string& text = last_seen_;

    AppState& state = ports_.state();
    if (state.paused.load())
        return Outcome::Dropped;
    if (is_sensitive(text))
        return Outcome::Dropped;

    Clip clip;
    clip.content = text;
    clip.category = std::string(classify_text(text));
    clip.cleaned = clean_url(text);
    clip.timestamp = ports_.now();

    {
        auto database = state.database.lock();
        if (database->has_value()) {
            auto id =
                insert_clip(**database, clip.content, clip.category, clip.cleaned, clip.timestamp);
            if (!id) {
                report_database_error(*database, "Failed to write to the database", id.error());
            } else {
                clip.id = *id;
                if (auto trimmed = trim_clips(**database, HISTORY_LIMIT); !trimmed)
                    report_database_error(*database, "Failed to trim the database",
                                          trimmed.error());
            }
        }
    }
    // The event's payload is made before the clip moves into the history,
    // which then holds the only copy of it.
    std::string payload;
    serialize_clip(clip, payload);
    {
        auto history = state.history.lock();
        history->push_front(std::move(clip));
        while (history->size() > static_cast<std::size_t>(HISTORY_LIMIT)) {
            history->pop_back();
        }
    }
    ports_.emit(CLIPBOARD_NEW_EVENT, std::move(payload));
    return Outcome::Captured;
}

void run_monitor(platform::AppHandle app) {
    ClipboardMonitor monitor(MonitorPorts{
        .read_clipboard = [] { return platform::clipboard::read_text(); },
        .clipboard_taking = [] { return platform::clipboard::current_taking(); },
        .state = [app]() -> AppState& { return app.state<AppState>(); },
        .emit = [app](std::string_view event,
                      std::string payload) { (void)app.emit(event, std::move(payload)); },
        .now = [] { return unix_seconds_now(); },
    });
    for (;;) {
        monitor.poll();
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

}  // namespace verrantel
