// Start-up's use of history.db: open it and fill the in-memory history.
#pragma once

#include <filesystem>

#include "lib/app_state.h"

namespace verrantel {

// Records the path in `database_path`, opens the database file and appends
// its newest clips (at most HISTORY_LIMIT, newest first) to the history,
// then stores the connection in `database`; the two locks are taken one
// after the other, never together. Every failure costs one line on standard
// error:
// - a file that cannot be opened, or that SQLite reports damaged while it
//   is loaded: the program runs on with a memory-only history, and the
//   file is left as it is;
// - any other failed load: the history stays empty, the connection is
//   stored all the same;
// - rows that cannot be read: left out of the history, and counted.
void open_history(const std::filesystem::path& database, AppState& state);

}  // namespace verrantel
