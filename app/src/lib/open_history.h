// Start-up's use of history.db: open it and fill the in-memory history.
#pragma once

#include <filesystem>

#include "lib/app_state.h"

namespace verrantel {

// Opens the database file and appends its newest clips (at most
// HISTORY_LIMIT, newest first) to the history, then stores the connection
// in `database`; the two locks are taken one after the other, never
// together. A file that cannot be opened costs one line on standard error,
// and the program runs on with a memory-only history; rows that cannot be
// read are left out of the history, with one line that counts them.
void open_history(const std::filesystem::path& database, AppState& state);

}  // namespace verrantel
