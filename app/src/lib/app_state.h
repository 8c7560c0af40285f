// The state that the shell's handlers, the page commands and the clipboard
// monitor share.
//
// Lock order: no code path holds `database` and `history` at once. The
// monitor releases `database` before it takes `history`, and so does
// "clear_history"; start-up fills `history` before it stores the connection.
#pragma once

#include <atomic>
#include <deque>
#include <optional>

#include "db.h"
#include "verrantel/support/poison_mutex.h"

namespace verrantel {

struct AppState {
    // The open history.db connection; absent when opening it failed.
    PoisonMutex<std::optional<Connection>> database;
    // The in-memory history, newest at the front, at most HISTORY_LIMIT long.
    PoisonMutex<std::deque<Clip>> history;
    // While set, the monitor captures nothing. Plain atomic loads and stores:
    // the main thread is the only writer.
    std::atomic<bool> paused{false};
};

}  // namespace verrantel
