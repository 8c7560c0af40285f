#include "lib/open_history.h"

#include <cstdio>
#include <utility>

#include "db.h"

namespace verrantel {

namespace {

// SQLite's verdict that the file itself is damaged, from the extended
// result code that the store reports.
bool reports_damage(const DbError& error) {
    const int primary = error.code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

void open_history(const std::filesystem::path& database, AppState& state) {
    auto db = open_db(database);
    if (!db) {
        std::fprintf(stderr, "Failed to open the database: %s\n", db.error().message.c_str());
        return;
    }
    auto loaded = load_recent(*db, HISTORY_LIMIT);
    if (!loaded) {
        std::fprintf(stderr, "Failed to load the database: %s\n", loaded.error().message.c_str());
        // Writing on into a damaged file could damage it further: the file
        // is left as it is, for a recovery tool, and the program runs on
        // without a database, as when the file cannot be opened. The
        // connection closes here.
        if (reports_damage(loaded.error()))
            return;
        // Any other failure leaves the history empty; the connection is
        // stored anyway so that new clips are still written.
    } else {
        // The rows passed over stay in the file as they are; the line tells
        // the user why some of the history may be missing.
        if (loaded->skipped > 0) {
            std::fprintf(stderr, "Skipped %zu %s of the database that could not be read\n",
                         loaded->skipped, loaded->skipped == 1 ? "row" : "rows");
        }
        auto history = state.history.lock();
        for (Clip& clip : loaded->clips)
            history->push_back(std::move(clip));
    }
    state.database.lock()->emplace(std::move(*db));
}

}  // namespace verrantel
