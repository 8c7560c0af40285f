// The state that the shell's handlers, the page commands and the clipboard
// monitor share.
//
// Lock order: no code path holds `database` and `history` at once. The
// monitor releases `database` before it takes `history`, and so does
// "clear_history"; start-up fills `history` before it stores the connection.
#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <optional>
#include <string_view>

#include "db.h"
#include "verrantel/support/poison_mutex.h"

namespace verrantel {

struct AppState {
    // The open history.db connection; absent when opening it failed, and
    // from the moment SQLite reports the file damaged.
    PoisonMutex<std::optional<Connection>> database;
    // Where history.db is. Set once by start-up, before the monitor runs or
    // a command is answered, and read without a lock from then on; empty
    // until then.
    std::filesystem::path database_path;
    // The in-memory history, newest at the front, at most HISTORY_LIMIT long.
    PoisonMutex<std::deque<Clip>> history;
    // While set, the monitor captures nothing. Plain atomic loads and stores:
    // the main thread is the only writer.
    std::atomic<bool> paused{false};
};

// Reports a statement on history.db that failed while `database` was held:
// one line on standard error, `what`, ": " and the error's text. When SQLite
// found the file damaged the connection goes too, so that nothing writes to
// the file again: it stays as it is, for recovery, and the program runs on
// as without a database.
void report_database_error(std::optional<Connection>& database, std::string_view what,
                           const DbError& error);

}  // namespace verrantel
