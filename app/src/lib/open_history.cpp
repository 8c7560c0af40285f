#include "lib/open_history.h"

#include <cstdio>
#include <utility>

#include "db.h"

namespace verrantel {

void open_history(const std::filesystem::path& database, AppState& state) {
    auto db = open_db(database);
    if (!db) {
        std::fprintf(stderr, "Failed to open the database: %s\n", db.error().message.c_str());
        return;
    }
    // A failed load leaves the history empty; the connection is stored anyway
    // so that new clips are still written.
    if (auto loaded = load_recent(*db, HISTORY_LIMIT); loaded) {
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
