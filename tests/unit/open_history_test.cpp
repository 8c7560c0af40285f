#include "lib/open_history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "monitor.h"
#include "temp_dir.h"

namespace verrantel {
namespace {

namespace fs = std::filesystem;

// Start-up on a history.db made by the test, with standard error captured.
class OpenHistory : public testing::Test {
protected:
    void TearDown() override { state_.database.lock()->reset(); }

    fs::path path() const { return dir_.path() / "history.db"; }

    // Runs the SQL on a connection of the test's own, closed afterwards.
    void make_file(const std::string& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
        Connection db(raw);
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
    }

    // open_history's output on standard error.
    std::string start() {
        testing::internal::CaptureStderr();
        open_history(path(), state_);
        return testing::internal::GetCapturedStderr();
    }

    std::vector<std::string> history_contents() {
        std::vector<std::string> out;
        for (const Clip& clip : *state_.history.lock())
            out.push_back(clip.content);
        return out;
    }

    const test::TempDir dir_{"verrantel-open"};
    AppState state_;
};

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program's own table.
constexpr const char* CREATE_CLIPS =
    "CREATE TABLE clips (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT NOT NULL, "
    "category TEXT NOT NULL, cleaned TEXT, timestamp INTEGER NOT NULL);";

TEST_F(OpenHistory, RowsThatCannotBeReadAreCountedOnStandardError) {
    struct Case {
        std::string rows;  // the content of each row in id order; a BLOB cannot be read
        std::vector<std::string> history;
        std::string stderr_text;
    };
    const Case cases[] = {
        {"('a'), ('b')", {"b", "a"}, ""},
        {"('a'), (X'00'), ('c')",
         {"c", "a"},
         "Skipped 1 row of the database that could not be read\n"},
        {"(X'01'), ('b'), (X'03')",
         {"b"},
         "Skipped 2 rows of the database that could not be read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        state_.database.lock()->reset();
        state_.history.lock()->clear();
        fs::remove(path());
        make_file(std::string(CREATE_CLIPS) +
                  "CREATE TEMP TABLE contents (content); INSERT INTO contents VALUES " + c.rows +
                  "; INSERT INTO clips (content, category, timestamp) "
                  "SELECT content, 'text', 1 FROM contents ORDER BY rowid;");
        EXPECT_EQ(start(), c.stderr_text);
        EXPECT_EQ(history_contents(), c.history);
        EXPECT_TRUE(state_.database.lock()->has_value());
    }
}

TEST_F(OpenHistory, AFailedLoadIsReportedAndTheConnectionKept) {
    // A table of another shape: the query cannot be prepared.
    make_file(
        "CREATE TABLE clips (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT NOT NULL, "
        "category TEXT NOT NULL, timestamp INTEGER NOT NULL);"
        "INSERT INTO clips (content, category, timestamp) VALUES ('a', 'text', 1);");
    EXPECT_EQ(start(), "Failed to load the database: no such column: cleaned\n");
    EXPECT_TRUE(state_.history.lock()->empty());
    EXPECT_TRUE(state_.database.lock()->has_value());
}

TEST_F(OpenHistory, ADamagedFileIsLeftAsItIsAndTheProgramRunsWithoutADatabase) {
    // 120 rows of about 1 KiB in 4 KiB pages, a few rows to a page; then a
    // page in the middle of the table is overwritten with bytes that are no
    // page at all.
    make_file(std::string(CREATE_CLIPS) +
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
              "INSERT INTO clips (content, category, timestamp) "
              "SELECT 'clip ' || i || ' ' || printf('%.1000c', 'x'), 'text', i FROM n;");
    const std::uintmax_t size = fs::file_size(path());
    constexpr std::uintmax_t PAGE = 4096;
    ASSERT_EQ(size % PAGE, 0u);
    ASSERT_GT(size / PAGE, 40u);
    {
        std::fstream file(path(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(size / PAGE / 2 * PAGE));
        file << std::string(PAGE, '\xFF');
    }
    {
        // What SQLite makes of it: the file opens, the load finds the damage.
        auto db = open_db(path());
        ASSERT_TRUE(db.has_value()) << db.error().message;
        auto loaded = load_recent(*db, HISTORY_LIMIT);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().code & 0xFF, SQLITE_CORRUPT);
    }
    const std::string bytes = file_bytes(path());

    EXPECT_EQ(start(), "Failed to load the database: database disk image is malformed\n");
    EXPECT_FALSE(state_.database.lock()->has_value());
    EXPECT_TRUE(state_.history.lock()->empty());

    // A capture is kept in memory and sent with the id 0, and the file is
    // not written.
    std::vector<std::string> events;
    ClipboardMonitor monitor(MonitorPorts{
        .read_clipboard = []() -> ClipboardRead { return std::string("copied"); },
        .clipboard_taking = []() -> ClipboardTaking { return Unexpected(std::string("no owner")); },
        .state = [this]() -> AppState& { return state_; },
        .emit = [&](std::string_view, std::string payload) { events.push_back(payload); },
        .now = [] { return std::uint64_t{1700000000}; },
    });
    testing::internal::CaptureStderr();
    ASSERT_EQ(monitor.poll(), ClipboardMonitor::Outcome::Captured);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(history_contents(), std::vector<std::string>{"copied"});
    EXPECT_EQ(state_.history.lock()->front().id, 0u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("{\"id\":0,\"content\":\"copied\""));
    EXPECT_EQ(file_bytes(path()), bytes);
}

}  // namespace
}  // namespace verrantel
