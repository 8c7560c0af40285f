#include "lib/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace verrantel {
namespace {

namespace fs = std::filesystem;

Clip clip(std::uint64_t id, std::string content) {
    return Clip{id, std::move(content), "text", std::nullopt, 1700000000 + id};
}

TEST(GetHistory, AnswersTheInMemoryHistoryNewestFirst) {
    AppState state;
    EXPECT_EQ(get_history(state), "[]");
    state.history.lock()->push_back(clip(2, "second"));
    state.history.lock()->push_back(clip(1, "first \"quoted\""));
    EXPECT_EQ(get_history(state),
              "[{\"id\":2,\"content\":\"second\",\"category\":\"text\",\"cleaned\":null,"
              "\"timestamp\":1700000002},"
              "{\"id\":1,\"content\":\"first \\\"quoted\\\"\",\"category\":\"text\","
              "\"cleaned\":null,\"timestamp\":1700000001}]");
}

TEST(HistorySnapshot, CopiesEveryEntryFrontToBack) {
    std::deque<Clip> history;
    for (std::uint64_t i = 500; i > 0; --i)
        history.push_back(clip(i, "c" + std::to_string(i)));
    const std::vector<Clip> copy = history_snapshot(history);
    ASSERT_EQ(copy.size(), 500u);
    EXPECT_EQ(copy.capacity(), 500u);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), history.begin()));
}

TEST(ClearHistory, EmptiesMemoryAndTableWithOrWithoutADatabase) {
    AppState memory_only;
    memory_only.history.lock()->push_back(clip(0, "x"));
    clear_history(memory_only);
    clear_history(memory_only);
    EXPECT_TRUE(memory_only.history.lock()->empty());

    std::string tmpl = (fs::temp_directory_path() / "verrantel-commands-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    {
        AppState state;
        state.database.lock()->emplace(open_db(dir / "history.db").value());
        const auto id = insert_clip(**state.database.lock(), "x", "text", std::nullopt, 1).value();
        state.history.lock()->push_back(clip(id, "x"));
        state.paused.store(true);

        clear_history(state);
        EXPECT_TRUE(state.history.lock()->empty());
        EXPECT_TRUE(load_recent(**state.database.lock(), HISTORY_LIMIT)->empty());
        EXPECT_TRUE(state.paused.load());  // nothing else is reset
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace verrantel
