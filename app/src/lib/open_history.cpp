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
    if (auto clips = load_recent(*db, HISTORY_LIMIT); clips) {
        auto history = state.history.lock();
        for (Clip& clip : *clips)
            history->push_back(std::move(clip));
    }
    state.database.lock()->emplace(std::move(*db));
}

}  // namespace verrantel
