// The capture loop racing the page commands, for ThreadSanitizer: the monitor
// thread captures texts into a real database while the main thread answers
// "get_history" and "clear_history" and flips the pause switch.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "lib/commands.h"
#include "monitor.h"
#include "temp_dir.h"

namespace verrantel {
namespace {

// Both threads share `state`, `clipboard` and the two atomics by reference, so any unsynchronised
// access between the polls and the command calls shows up while this test runs.
TEST(CaptureRace, MonitorAndCommandsShareTheStateSafely) {
    const test::TempDir dir("verrantel-tsan");
    AppState state;
    // The database is in place before the monitor thread starts, so both threads use it from the
    // first poll onward.
    state.database.lock()->emplace(open_db(dir.path() / "history.db").value());

    // The mutex guards `clipboard`: the main thread rewrites it while the monitor's read port
    // returns copies of it.
    std::mutex clipboard_mutex;
    std::string clipboard;
    std::atomic<int> events{0};
    std::atomic<bool> stop{false};

    std::thread monitor_thread([&] {
        ClipboardMonitor monitor(MonitorPorts{
            .read_clipboard = [&]() -> ClipboardRead {
                std::lock_guard lock(clipboard_mutex);
                return clipboard;
            },
            .clipboard_taking = []() -> ClipboardTaking {
                // Every call of the taking port fails with the same message, so no clipboard owner
                // is ever offered to the monitor here.
                return Unexpected(std::string("no owner"));
            },
            .state = [&]() -> AppState& { return state; },
            .emit = [&](std::string_view, std::string) { events.fetch_add(1); },
            .now = [] { return unix_seconds_now(); },
        });
        // The monitor polls without pause until `stop` is set, so its polls overlap as many of the
        // command calls as possible.
        while (!stop.load())
            monitor.poll();
    });

    // Each of the 2000 rounds changes the text and reads the history. Rounds 0, 97, 194, … also
    // clear it, and rounds 0, 211, 422, … flip the pause switch, so round 0 does both.
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard lock(clipboard_mutex);
            clipboard = "text number " + std::to_string(i);
        }
        // Only the first and last characters are checked, so a read that interleaves with a
        // capture or a clear must still give a whole array.
        const std::string json = get_history(state);
        EXPECT_EQ(json.front(), '[');
        EXPECT_EQ(json.back(), ']');
        if (i % 97 == 0) {
            EXPECT_TRUE(clear_history(state).has_value());
        }
        if (i % 211 == 0)
            state.paused.store(!state.paused.load());
    }
    stop.store(true);
    // The monitor is joined before the checks below, so nothing writes to the state while they
    // read it.
    monitor_thread.join();

    EXPECT_GT(events.load(), 0);
    // However many texts were captured, the history must stay within HISTORY_LIMIT.
    EXPECT_LE(state.history.lock()->size(), static_cast<std::size_t>(HISTORY_LIMIT));
    // Emptying the optional destroys the database object under its lock, before `state` and then
    // `dir` go out of scope.
    state.database.lock()->reset();
}

}  // namespace
}  // namespace verrantel
