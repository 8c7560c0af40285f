#include "lib/open_history.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "db.h"

namespace verrantel {

void open_history(const std::filesystem::path& database, AppState& state) {
    state.database_path = database;
    auto opened = open_db(database);
    if (!opened) {
        std::fprintf(stderr, "Failed to open the database: %s\n", opened.error().message.c_str());
        return;
    }
    std::optional<Connection> db(std::move(*opened));
    auto loaded = load_recent(*db, HISTORY_LIMIT);
    if (!loaded) {
        // A file that SQLite reports damaged is let go of and left as it is,
        // for a recovery tool; the program runs on without a database, as
        // when the file cannot be opened. Any other failure leaves the
        // history empty, and the connection is stored anyway so that new
        // clips are still written.
        report_database_error(db, "Failed to load the database", loaded.error());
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
    if (db)
        state.database.lock()->emplace(std::move(*db));
}

}  // namespace verrantel
