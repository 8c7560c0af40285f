/*
 * Tests the app's command handlers against an AppState. get_history and history_snapshot read the
 * in-memory history. clear_history empties that history, and also the clips table when a database
 * is open. copy_to_clipboard hands text to an injected writer. Every answer is JSON text: a
 * success carries "null" or a JSON array, and a failure carries its message as a JSON string. The
 * ClearHistory fixture opens a real history.db in a temporary folder and mirrors each inserted row
 * at the front of the history, so both sides list the same clips newest first.
 */
#include "lib/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "temp_dir.h"
#include "verrantel/platform/clipboard.h"

namespace verrantel {
namespace {

namespace fs = std::filesystem;

// Builds a text clip with no cleaned form whose timestamp follows its id, so clip(2, ...) carries
// 1700000002 and each expected JSON timestamp can be read off the id.
Clip clip(std::uint64_t id, std::string content) {
    return Clip{id, std::move(content), "text", std::nullopt, 1700000000 + id};
}

TEST(GetHistory, AnswersTheInMemoryHistoryNewestFirst) {
    AppState state;
    EXPECT_EQ(get_history(state), "[]");
    state.history.lock()->push_back(clip(2, "second"));
    state.history.lock()->push_back(clip(1, "first \"quoted\""));
    // The answer follows the deque's front-to-back order, not the ids: clip 2 is pushed first and
    // comes out first. The quotes in clip 1's content come out backslash-escaped.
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
    // A capacity of exactly 500 shows the snapshot allocates one slot per entry, with no spare
    // room left from growing.
    EXPECT_EQ(copy.capacity(), 500u);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), history.begin()));
}

// A history.db in a folder of its own, removed at the end.
class ClearHistory : public testing::Test {
protected:
    // Empties the state's database slot in TearDown, so the connection to history.db is closed
    // before the fixture's members, the temporary folder among them, are destroyed.
    void TearDown() override { state_.database.lock()->reset(); }

    fs::path path() const { return dir_.path() / "history.db"; }

    // Opens the file into the state and stores a clip in the table and the
    // history alike.
    void open_with_clips(std::initializer_list<const char*> contents) {
        state_.database.lock()->emplace(open_db(path()).value());
        for (const char* content : contents) {
            const auto id =
                insert_clip(**state_.database.lock(), content, "text", std::nullopt, 7).value();
            // Each row is mirrored with push_front, so the history holds the newest id at its
            // front. That is the order load_recent returns, so rows() and history() can be
            // compared directly.
            state_.history.lock()->push_front(Clip{id, content, "text", std::nullopt, 7});
        }
    }

    // A limit of -1 places no limit on the load, so every readable row comes back, newest first.
    std::vector<Clip> rows() { return load_recent(**state_.database.lock(), -1).value().clips; }
    std::vector<Clip> history() { return history_snapshot(*state_.history.lock()); }

    const test::TempDir dir_{"verrantel-commands"};
    AppState state_;
};

TEST_F(ClearHistory, EmptiesMemoryAndTableWithOrWithoutADatabase) {
    AppState memory_only;
    memory_only.history.lock()->push_back(clip(0, "x"));
    // Without a database only the memory is cleared. A second call on the already empty history
    // still succeeds with null.
    EXPECT_EQ(clear_history(memory_only).value(), "null");
    EXPECT_EQ(clear_history(memory_only).value(), "null");
    EXPECT_TRUE(memory_only.history.lock()->empty());

    open_with_clips({"x"});
    state_.paused.store(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(clear_history(state_).value(), "null");
    // A successful clear writes nothing to stderr; only the failing path logs.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(history().empty());
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(state_.paused.load());  // nothing else is reset
}

TEST_F(ClearHistory, ATableThatCannotBeClearedLeavesBothAsTheyAreAndRejects) {
    open_with_clips({"a", "b"});
    // The connection waits 5 s for a lock; the test need not.
    ASSERT_EQ(sqlite3_busy_timeout(state_.database.lock()->value().get(), 20), SQLITE_OK);
    // Another program's connection holds the file locked, as it would for
    // longer than the busy wait.
    sqlite3* raw = nullptr;
    // The second connection is opened with sqlite3_open directly, outside open_db, to stand for
    // another program sharing the file.
    ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
    Connection other(raw);
    // BEGIN EXCLUSIVE keeps every other connection out of the file until ROLLBACK. The clear's
    // delete therefore fails after the 20 ms busy wait and reports database is locked.
    ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::vector<Clip> before = history();

    testing::internal::CaptureStderr();
    const CommandAnswer answer = clear_history(state_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to clear the database: database is locked\n");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "\"The history was not cleared: database is locked\"");
    // The memory is untouched after the failure, so the history is emptied only once the table has
    // been cleared. Emptying it first would leave the two disagreeing.
    EXPECT_EQ(history(), before);

    ASSERT_EQ(sqlite3_exec(other.get(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    // With the lock released, the table still holds the same clips as before, so the failed clear
    // deleted nothing.
    EXPECT_EQ(rows(), before);
    // Without the lock the next clear empties both.
    EXPECT_EQ(clear_history(state_).value(), "null");
    EXPECT_TRUE(history().empty());
    EXPECT_TRUE(rows().empty());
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
        // Parsing the error back must give the original message, so the escaping loses nothing.
        EXPECT_EQ(nlohmann::json::parse(answer.error()), nlohmann::json(message));
    }
}

}  // namespace
}  // namespace verrantel
