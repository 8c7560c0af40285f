#include "lib/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "verrantel/platform/clipboard.h"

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
        EXPECT_TRUE(load_recent(**state.database.lock(), HISTORY_LIMIT)->clips.empty());
        EXPECT_TRUE(state.paused.load());  // nothing else is reset
    }
    fs::remove_all(dir);
}

TEST(CopyToClipboard, WritesTheTextAsGivenAndAnswersNull) {
    std::vector<std::string> written;
    const CommandAnswer answer =
        copy_to_clipboard("  Gr\u00fc\u00dfe \"x\" \n", [&](std::string_view text) {
            written.emplace_back(text);
            return Expected<void, std::string>();
        });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "null");
    EXPECT_EQ(written, std::vector<std::string>{"  Gr\u00fc\u00dfe \"x\" \n"});
}

TEST(CopyToClipboard, AFailedWriteRejectsWithTheMessageAsAJsonString) {
    namespace clipboard = platform::clipboard;
    const std::pair<std::string, std::string> cases[] = {
        {std::string(clipboard::BUSY_MESSAGE),
         "\"The native clipboard is not accessible due to being held by another party.\""},
        {std::string(clipboard::WRITE_FAILED_MESSAGE),
         "\"Unknown error while interacting with the clipboard: Could not place the specified "
         "text to the clipboard\""},
        {"say \"no\" \\ C:\\tmp\n\t\x01\x1f \u00e9 \u2028 </script>",
         "\"say \\\"no\\\" \\\\ C:\\\\tmp\\n\\t\\u0001\\u001f \u00e9 \u2028 </script>\""},
        {"", "\"\""},
    };
    for (const auto& [message, json] : cases) {
        SCOPED_TRACE(message);
        const CommandAnswer answer = copy_to_clipboard("text", [&](std::string_view) {
            return Expected<void, std::string>(Unexpected(message));
        });
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), json);
        EXPECT_EQ(nlohmann::json::parse(answer.error()), nlohmann::json(message));
    }
}

}  // namespace
}  // namespace verrantel
