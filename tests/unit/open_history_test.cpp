#include "lib/open_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "file_bytes.h"
#include "history_contents.h"
#include "lib/commands.h"
#include "monitor.h"
#include "temp_dir.h"

namespace verrantel {
namespace {

namespace fs = std::filesystem;

// The program's own table.
constexpr const char* CREATE_CLIPS =
    "CREATE TABLE clips (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT NOT NULL, "
    "category TEXT NOT NULL, cleaned TEXT, timestamp INTEGER NOT NULL);";

// SQLite's size of a page, which the tests' files keep.
constexpr std::uintmax_t PAGE = 4096;

// Start-up on a history.db made by the test, with standard error captured;
// then captures and clears as the program makes them.
class OpenHistory : public testing::Test {
protected:
    void TearDown() override { state_.database.lock()->reset(); }

    const fs::path& path() const { return path_; }

    // Runs the SQL on a connection of the test's own, closed afterwards.
    void make_file(const std::string& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
        Connection db(raw);
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
    }

    // A file of `count` rows of about 1 KiB, a few to a page, each with the
    // content "clip <i> xxx…" and the timestamp i.
    void make_rows(int count) {
        make_file(std::string(CREATE_CLIPS) +
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(count) +
                  ") INSERT INTO clips (content, category, timestamp) "
                  "SELECT 'clip ' || i || ' ' || printf('%.1000c', 'x'), 'text', i FROM n;");
        ASSERT_EQ(fs::file_size(path()) % PAGE, 0u);
    }

    std::uintmax_t page_count() const { return fs::file_size(path()) / PAGE; }

    // Overwrites one page (the first is 1) with bytes that are no page at all.
    void overwrite_page(std::uintmax_t page) {
        std::fstream file(path(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>((page - 1) * PAGE));
        file << std::string(PAGE, '\xFF');
    }

    // open_history's output on standard error.
    std::string start() {
        testing::internal::CaptureStderr();
        open_history(path(), state_);
        return testing::internal::GetCapturedStderr();
    }

    // The monitor's output on standard error for one poll with `text` on
    // the clipboard, which it captures.
    std::string capture(std::string text) {
        clipboard_ = std::move(text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(monitor_.poll(), ClipboardMonitor::Outcome::Captured);
        return testing::internal::GetCapturedStderr();
    }

    // "clear_history"'s answer and its output on standard error.
    std::pair<CommandAnswer, std::string> clear() {
        testing::internal::CaptureStderr();
        CommandAnswer answer = clear_history(state_);
        return {std::move(answer), testing::internal::GetCapturedStderr()};
    }

    std::vector<std::string> history_contents() { return test::history_contents(state_); }
    std::uint64_t newest_id() { return state_.history.lock()->front().id; }
    bool has_database() { return state_.database.lock()->has_value(); }

    const test::TempDir dir_{"verrantel-open"};
    fs::path path_ = dir_.path() / "history.db";
    AppState state_;
    std::string clipboard_;
    std::vector<std::string> events_;
    ClipboardMonitor monitor_{MonitorPorts{
        .read_clipboard = [this]() -> ClipboardRead { return clipboard_; },
        .clipboard_taking = []() -> ClipboardTaking { return Unexpected(std::string("no owner")); },
        .state = [this]() -> AppState& { return state_; },
        .emit = [this](std::string_view, std::string payload) { events_.push_back(payload); },
        .now = [] { return std::uint64_t{1700000000}; },
    }};
};

using test::file_bytes;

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
    // 120 rows; then a page in the middle of the table, which the load of
    // the newest 500 reads, is overwritten.
    make_rows(120);
    ASSERT_GT(page_count(), 40u);
    overwrite_page(page_count() / 2 + 1);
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
    EXPECT_FALSE(has_database());
    EXPECT_TRUE(state_.history.lock()->empty());

    // A capture is kept in memory and sent with the id 0, and the file is
    // not written.
    EXPECT_EQ(capture("copied"), "");
    ASSERT_EQ(history_contents(), std::vector<std::string>{"copied"});
    EXPECT_EQ(newest_id(), 0u);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_TRUE(events_[0].starts_with("{\"id\":0,\"content\":\"copied\""));
    EXPECT_EQ(file_bytes(path()), bytes);
}

TEST_F(OpenHistory, DamageReportedAfterTheLoadEndsAllWritingToTheFile) {
    // 1,000 rows; the load reads the newest 500 and so never the damaged
    // page. The first statement that reads it reports the damage.
    enum class Damage { OldPage, SequencePage };
    enum class First { Capture, Clear };
    struct Case {
        const char* name;
        Damage damage;
        First first;
        std::string line;
        bool first_clip_stored;  // the capture's insert went through
    };
    const Case cases[] = {
        // The insert writes beside the damage; the trim after it reads it.
        {"the trim", Damage::OldPage, First::Capture,
         "Failed to trim the database: database disk image is malformed\n", true},
        // The insert reads sqlite_sequence, where the next id is kept.
        {"the insert", Damage::SequencePage, First::Capture,
         "Failed to write to the database: database disk image is malformed\n", false},
        {"a clear", Damage::OldPage, First::Clear,
         "Failed to clear the database: database disk image is malformed\n", false},
    };
    const std::string not_cleared =
        "its file could not be opened or was found damaged, and is left as it is: " +
        path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_.database.lock()->reset();
        state_.history.lock()->clear();
        fs::remove(path());
        make_rows(1000);
        // sqlite_sequence is page 3, made with the table, before its rows.
        overwrite_page(c.damage == Damage::OldPage ? page_count() / 4 : 3);
        ASSERT_EQ(start(), "");
        ASSERT_TRUE(has_database());
        std::vector<std::string> shown = history_contents();
        ASSERT_EQ(shown.size(), 500u);
        ASSERT_EQ(shown.back(), "clip 501 " + std::string(1000, 'x'));

        // Keeps `shown` as the history the monitor makes.
        const auto captured = [&](const std::string& text) {
            shown.insert(shown.begin(), text);
            shown.pop_back();
        };
        if (c.first == First::Capture) {
            EXPECT_EQ(capture("the first capture"), c.line);
            EXPECT_EQ(newest_id() != 0, c.first_clip_stored);
            captured("the first capture");
        } else {
            const auto [answer, line] = clear();
            EXPECT_EQ(line, c.line);
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error(),
                      "\"The history was not cleared: database disk image is malformed\"");
        }
        EXPECT_EQ(history_contents(), shown);
        // From the report on nothing writes to the file: no connection is
        // left, and no journal that a later open would play back.
        EXPECT_FALSE(has_database());
        EXPECT_FALSE(fs::exists(path().string() + "-journal"));
        const std::string bytes = file_bytes(path());

        for (const char* text : {"after the damage", "and again"}) {
            EXPECT_EQ(capture(text), "");
            EXPECT_EQ(newest_id(), 0u);
            EXPECT_TRUE(events_.back().starts_with("{\"id\":0,"));
            captured(text);
        }
        // The file still holds the clips: a clear empties nothing.
        const auto [answer, line] = clear();
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), "\"The history was not cleared: " + not_cleared + "\"");
        EXPECT_EQ(line, "Failed to clear the database: " + not_cleared + "\n");
        EXPECT_EQ(history_contents(), shown);
        EXPECT_TRUE(file_bytes(path()) == bytes) << "the file was written";
    }
}

TEST_F(OpenHistory, UnreadableRowsAboveReadableOnesLeaveEveryShownRowInTheFile) {
    // 500 rows that read well, below 500 that cannot be read.
    make_file(std::string(CREATE_CLIPS) +
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
              "INSERT INTO clips (content, category, timestamp) "
              "SELECT iif(i <= 500, 'clip ' || i, X'00'), 'text', i FROM n;");
    EXPECT_EQ(start(), "Skipped 500 rows of the database that could not be read\n");
    ASSERT_EQ(history_contents().size(), 500u);

    EXPECT_EQ(capture("new"), "");
    ASSERT_NE(newest_id(), 0u);
    // The rows that read well are those the history holds (the oldest went
    // from both), and the 500 others stay for recovery.
    auto rows = load_recent(**state_.database.lock(), -1);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->clips.size(), 500u);
    EXPECT_EQ(rows->clips, history_snapshot(*state_.history.lock()));
    EXPECT_EQ(rows->skipped, 500u);
    EXPECT_EQ(history_contents().back(), "clip 2");
}

TEST_F(OpenHistory, WithoutADatabaseAClearEmptiesTheHistoryOnlyWhenNoFileIsLeft) {
    struct Case {
        const char* name;
        std::function<void()> make;  // what is at the path at start
        std::string start_line;
        bool cleared;
    };
    const fs::path missing = dir_.path() / "missing" / "history.db";
    const Case cases[] = {
        {"a damaged file",
         [&] {
             make_rows(120);
             overwrite_page(page_count() / 2 + 1);
         },
         "Failed to load the database: database disk image is malformed\n", false},
        {"a file that is not a database",
         [&] { std::ofstream(path(), std::ios::binary) << std::string(PAGE, 'z'); },
         "Failed to open the database: file is not a database\n", false},
        {"no file, in a folder that is missing", [&] { path_ = missing; },
         "Failed to open the database: unable to open database file: " + missing.string() + "\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_.history.lock()->clear();
        fs::remove(path());
        c.make();
        const bool file = fs::exists(path());
        const std::string bytes = file_bytes(path());
        EXPECT_EQ(start(), c.start_line);
        ASSERT_FALSE(has_database());
        const std::string text = std::string("kept in memory beside ") + c.name;
        EXPECT_EQ(capture(text), "");

        const auto [answer, line] = clear();
        if (c.cleared) {
            EXPECT_EQ(answer.value(), "null");
            EXPECT_EQ(line, "");
            EXPECT_TRUE(history_contents().empty());
        } else {
            const std::string reason =
                "its file could not be opened or was found damaged, and is left as it is: " +
                path().string();
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error(), "\"The history was not cleared: " + reason + "\"");
            EXPECT_EQ(line, "Failed to clear the database: " + reason + "\n");
            EXPECT_EQ(history_contents(), std::vector<std::string>{text});
        }
        EXPECT_EQ(fs::exists(path()), file);
        EXPECT_TRUE(file_bytes(path()) == bytes) << "the file was written";
    }
}

}  // namespace
}  // namespace verrantel
