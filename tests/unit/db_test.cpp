/*
 * Tests the SQLite history store. open_db creates or opens a clips table, insert_clip adds rows,
 * load_recent reads the newest rows up to a limit and skips rows it cannot read, trim_clips and
 * clear_clips delete rows, and serialize_clip writes a clip as JSON. The HistoryStore fixture
 * gives each test a fresh history.db in a temporary folder, plus raw-SQL helpers that inspect the
 * table outside the store's own functions. Rows that another tool might write, such as BLOB or
 * non-UTF-8 content, are inserted by hand to show that loading skips them and trimming neither
 * counts nor deletes them.
 */
#include "db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "scoped_umask.h"
#include "temp_dir.h"

namespace verrantel {
namespace {

namespace fs = std::filesystem;

class HistoryStore : public testing::Test {
protected:
    fs::path path() const { return dir_ / "history.db"; }

    // Uses EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value. A
    // failed open is reported with the store's message.
    Connection open() {
        auto db = open_db(path());
        EXPECT_TRUE(db.has_value()) << (db ? "" : db.error().message);
        return std::move(db).value();
    }

    static void exec(Connection& db, const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
    }

    static std::uint64_t insert(Connection& db, const std::string& content) {
        auto id = insert_clip(db, content, "text", std::nullopt, 1700000000);
        EXPECT_TRUE(id.has_value());
        // Answers 0 on a failed insert, after the expectation above has already marked the test
        // failed.
        return id ? *id : 0;
    }

    static std::int64_t row_count(Connection& db) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM clips", -1, &stmt, nullptr);
        sqlite3_step(stmt);
        const std::int64_t n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return n;
    }

    // The ids of the table, lowest first.
    static std::vector<std::int64_t> ids(Connection& db) {
        std::vector<std::int64_t> out;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT id FROM clips ORDER BY id", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out.push_back(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
        return out;
    }

    const test::TempDir temp_{"verrantel-db"};
    // Declared after temp_, so temp_ is constructed first and its path is ready when dir_ is
    // initialised.
    const fs::path dir_ = temp_.path();
};

using test::file_bytes;

TEST_F(HistoryStore, CreatesTheTableWithTheExactSchemaText) {
    Connection db = open();
    sqlite3_stmt* stmt = nullptr;
    // sqlite_master keeps the CREATE statement's text, so this compares the schema character for
    // character, indentation included.
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT sql FROM sqlite_master WHERE name = 'clips'", -1,
                                 &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const std::string stored(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    // SQLite drops "IF NOT EXISTS" and the final ";" but keeps the rest verbatim.
    EXPECT_EQ(stored,
              "CREATE TABLE clips (\n"
              "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
              "            content TEXT NOT NULL,\n"
              "            category TEXT NOT NULL,\n"
              "            cleaned TEXT,\n"
              "            timestamp INTEGER NOT NULL\n"
              "        )");
}

TEST_F(HistoryStore, RoundTripsClipsNewestFirst) {
    Connection db = open();
    // An empty table gives no clips and counts no skipped rows.
    auto empty = load_recent(db, HISTORY_LIMIT);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->clips.empty());
    EXPECT_EQ(empty->skipped, 0u);

    auto first = insert_clip(db, "https://example.com/?a=1&utm_source=x", "url",
                             std::string_view("https://example.com/?a=1"), 1700000000);
    auto second = insert_clip(db, "hello", "text", std::nullopt, 1700000001);
    ASSERT_TRUE(first && second);
    // Ids come from AUTOINCREMENT, so the later insert has the higher id and loads first.
    EXPECT_LT(*first, *second);

    // Reopening finds the rows; the existing table is left as it is.
    Connection reopened = open();
    auto loaded = load_recent(reopened, HISTORY_LIMIT);
    ASSERT_TRUE(loaded.has_value());
    const std::vector<Clip>& clips = loaded->clips;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0], (Clip{*second, "hello", "text", std::nullopt, 1700000001}));
    EXPECT_EQ(clips[1], (Clip{*first, "https://example.com/?a=1&utm_source=x", "url",
                              "https://example.com/?a=1", 1700000000}));
}

TEST_F(HistoryStore, LoadsTheNewestRowsUpToTheLimit) {
    Connection db = open();
    // The recursive CTE inserts 800 rows, ids 1 to 800, in one statement.
    exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800) "
         "INSERT INTO clips (content, category, timestamp) SELECT 'clip ' || i, 'text', i FROM n");
    auto loaded = load_recent(db, HISTORY_LIMIT);
    ASSERT_TRUE(loaded.has_value());
    const std::vector<Clip>& clips = loaded->clips;
    // The load stops at 500 rows here. Newest first, that runs from id 800 down to 800 - 500 + 1 =
    // 301, each id one below the last.
    ASSERT_EQ(clips.size(), 500u);
    EXPECT_EQ(clips.front().id, 800u);
    EXPECT_EQ(clips.front().content, "clip 800");
    EXPECT_EQ(clips.back().id, 301u);
    for (std::size_t i = 1; i < clips.size(); ++i) {
        EXPECT_EQ(clips[i - 1].id, clips[i].id + 1);
    }
}

TEST_F(HistoryStore, TrimKeepsTheHighestIds) {
    Connection db = open();
    insert(db, "a");
    const std::uint64_t b = insert(db, "b");
    const std::uint64_t c = insert(db, "c");

    // Keeping more rows than exist deletes nothing: 3 rows with keep 5 gives 0.
    auto none = trim_clips(db, 5);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, 0);

    // Keep 2 of a, b and c deletes only a, the lowest id, and answers the count of rows deleted.
    auto deleted = trim_clips(db, 2);
    ASSERT_TRUE(deleted.has_value());
    EXPECT_EQ(*deleted, 1);
    auto loaded = load_recent(db, HISTORY_LIMIT);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->clips.size(), 2u);
    EXPECT_EQ(loaded->clips[0].id, c);
    EXPECT_EQ(loaded->clips[1].id, b);
}

TEST_F(HistoryStore, TheTrimNeitherDeletesNorCountsRowsThatCannotBeRead) {
    // Rows 2 and 4 cannot be read (a BLOB content; a cleaned link that is
    // not UTF-8): the load passes them over, and shows 1, 3, 5 and 6.
    const std::string rows =
        "INSERT INTO clips (id, content, category, cleaned, timestamp) VALUES "
        "(1, 'one', 'text', NULL, 1), (2, X'00', 'text', NULL, 2), "
        "(3, 'three', 'text', NULL, 3), (4, 'four', 'url', CAST(X'c328' AS TEXT), 4), "
        "(5, 'five', 'text', NULL, 5), (6, 'six', 'text', NULL, 6)";
    struct Case {
        std::int64_t keep;
        std::int64_t deleted;
        std::vector<std::int64_t> left;
    };
    // The readable rows are 1, 3, 5 and 6, kept from the highest down. Keep 2 keeps 6 and 5 and
    // deletes 1 and 3. Keep 3 also keeps 3 and deletes only 1. Keep 4 keeps all four, keep 0
    // deletes all four, and a negative keep deletes nothing. Rows 2 and 4 stay in every case.
    const Case cases[] = {
        {2, 2, {2, 4, 5, 6}}, {3, 1, {2, 3, 4, 5, 6}},     {4, 0, {1, 2, 3, 4, 5, 6}},
        {0, 4, {2, 4}},       {-1, 0, {1, 2, 3, 4, 5, 6}},
    };
    Connection db = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keep " << c.keep);
        // Each case starts from the same six rows with their fixed ids.
        exec(db, "DELETE FROM clips");
        exec(db, rows);
        auto deleted = trim_clips(db, c.keep);
        ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
        EXPECT_EQ(*deleted, c.deleted);
        EXPECT_EQ(ids(db), c.left);
    }
}

TEST_F(HistoryStore, TheTrimJudgesEachRowWrittenDuringTheRunByWhatItHolds) {
    // Rows written between trims, by this connection and by another one on
    // the same file, some of them unreadable, among the newest ids. Readable:
    // 1, 2, 5, 7, 9, 10. Unreadable: 3 (inserted here, not UTF-8), 4 and 8
    // (BLOB content), 6 (text that is not UTF-8).
    Connection db = open();
    Connection other = open();
    // Rows from this second connection are ones the trimming connection never wrote itself, yet
    // they are judged like its own.
    const auto written_by_other = [&](const std::string& values) {
        exec(other, "INSERT INTO clips (content, category, timestamp) VALUES " + values);
    };
    struct Step {
        std::function<void()> write;
        std::int64_t keep;
        std::int64_t deleted;
        std::vector<std::int64_t> left;
    };
    // Step 1: the readable rows are 1, 2, 5 and 7, and keep 3 keeps 7, 5 and 2, deleting 1. Step 2
    // adds 8 (BLOB), 9 and 10; of the readable 2, 5, 7, 9 and 10, keep 3 keeps 10, 9 and 7 and
    // deletes 2 and 5. Step 3 deletes 7, 9 and 10, leaving only the unreadable 3, 4, 6 and 8.
    const Step steps[] = {
        {[&] {
             insert(db, "one");
             insert(db, "two");
             // insert_clip stores these bytes although they are not UTF-8, so the store's own
             // writes can produce a row its loader cannot read.
             insert(db, "\xC3(");
             written_by_other(
                 "(X'00', 'text', 4), ('five', 'text', 5), "
                 "(CAST(X'c328' AS TEXT), 'text', 6)");
             insert(db, "seven");
         },
         3,
         1,
         {2, 3, 4, 5, 6, 7}},
        {[&] {
             written_by_other("(X'01', 'text', 8), ('nine', 'text', 9)");
             insert(db, "ten");
         },
         3,
         2,
         {3, 4, 6, 7, 8, 9, 10}},
        {[] {}, 0, 3, {3, 4, 6, 8}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message()
                     << "keep " << step.keep << ", " << step.left.size() << " left");
        step.write();
        auto deleted = trim_clips(db, step.keep);
        ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
        EXPECT_EQ(*deleted, step.deleted);
        EXPECT_EQ(ids(db), step.left);
    }
}

TEST_F(HistoryStore, IdsKeepGrowingAfterAClear) {
    Connection db = open();
    insert(db, "a");
    const std::uint64_t last = insert(db, "b");
    // clear_clips answers the number of rows deleted, here 2.
    auto cleared = clear_clips(db);
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(*cleared, 2);
    EXPECT_EQ(row_count(db), 0);
    // AUTOINCREMENT remembers the highest id ever used, so the next id is past b's even with the
    // table empty.
    EXPECT_GT(insert(db, "c"), last);
    // Clearing an empty table deletes nothing and is no error.
    exec(db, "DELETE FROM clips");
    auto again = clear_clips(db);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, 0);
}

TEST_F(HistoryStore, IntegersMapBitForBit) {
    Connection db = open();
    // Ids and timestamps are stored as signed 64-bit integers and read as unsigned ones. So -5
    // becomes 2^64 - 5 = 18446744073709551611, and -1 becomes 2^64 - 1 = 18446744073709551615.
    exec(db,
         "INSERT INTO clips (id, content, category, cleaned, timestamp) "
         "VALUES (-5, 'x', 'text', NULL, -1)");
    auto loaded = load_recent(db, 1);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->clips.size(), 1u);
    const Clip clip = loaded->clips.front();
    EXPECT_EQ(clip.timestamp, 18446744073709551615u);
    EXPECT_EQ(clip.id, 18446744073709551611u);
    EXPECT_FALSE(clip.cleaned.has_value());
    std::string json;
    // serialize_clip writes both values as unsigned decimals, never with a minus sign.
    serialize_clip(clip, json);
    EXPECT_EQ(json,
              "{\"id\":18446744073709551611,\"content\":\"x\",\"category\":\"text\","
              "\"cleaned\":null,\"timestamp\":18446744073709551615}");

    // Written back, the timestamp is stored as -1 again.
    exec(db, "DELETE FROM clips");
    // Passing 18446744073709551615 back to insert_clip stores the same 64 bits, which SQLite reads
    // as -1.
    insert_clip(db, clip.content, clip.category, std::nullopt, clip.timestamp).value();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT timestamp FROM clips", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(stmt, 0), -1);
    sqlite3_finalize(stmt);
}

TEST_F(HistoryStore, ARowThatCannotBeReadIsSkippedAndTheOthersLoad) {
    // content, category, cleaned, timestamp of a row that another tool wrote
    const char* const unreadable[] = {
        "X'00ff', 'text', NULL, 1",               // content a BLOB
        "X'ff', 'text', NULL, 1",                 // content not UTF-8, as a BLOB
        "CAST(X'ff' AS TEXT), 'text', NULL, 1",   // content not UTF-8, as TEXT
        "NULL, 'text', NULL, 1",                  // content NULL
        "'x', X'61', NULL, 1",                    // category a BLOB
        "'x', NULL, NULL, 1",                     // category NULL
        "'x', 'text', X'01', 1",                  // cleaned a BLOB
        "'x', 'text', CAST(X'c328' AS TEXT), 1",  // cleaned not UTF-8
        "'x', 'text', NULL, 1.5",                 // timestamp a REAL
        "'x', 'text', NULL, 'soon'",              // timestamp TEXT
    };
    for (const char* values : unreadable) {
        SCOPED_TRACE(values);
        // Each case starts from a new file, so the row left by the previous case is gone.
        fs::remove(path());
        {
            // The table as another tool may have made it: the same columns
            // without NOT NULL, so that NULLs can be stored too.
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
            // Lives only to the end of this block, so the store opens the file after this
            // connection has been destroyed.
            Connection other(raw);
            exec(other,
                 "CREATE TABLE clips (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT, "
                 "category TEXT, cleaned TEXT, timestamp INTEGER)");
        }
        // open_db leaves the existing, looser table as it is, so the hand-written row below can
        // break the store's own NOT NULL rules.
        Connection db = open();
        const std::uint64_t before = insert(db, "good row before");
        exec(db, std::string("INSERT INTO clips (content, category, cleaned, timestamp) VALUES (") +
                     values + ")");
        const std::uint64_t after = insert(db, "good row after");
        // The file's bytes are taken before loading, so the check further down shows the load
        // changed nothing on disk, neither deleting nor rewriting the bad row.
        const std::string bytes = file_bytes(path());

        auto loaded = load_recent(db, HISTORY_LIMIT);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
        EXPECT_EQ(
            loaded->clips,
            (std::vector<Clip>{{after, "good row after", "text", std::nullopt, 1700000000},
                               {before, "good row before", "text", std::nullopt, 1700000000}}));
        EXPECT_EQ(loaded->skipped, 1u);
        // Three rows remain: the skipped row is passed over, not removed.
        EXPECT_EQ(row_count(db), 3);
        EXPECT_EQ(file_bytes(path()), bytes);
    }
}

TEST_F(HistoryStore, RowsBelowASkippedOneFillUpToTheLimit) {
    Connection db = open();
    // Ids 1 to 6, where 3 and 5 are BLOB rows that the load skips.
    for (int i = 1; i <= 6; ++i) {
        if (i == 3 || i == 5)
            exec(db, "INSERT INTO clips (content, category, timestamp) VALUES (X'00', 'text', 1)");
        else
            insert(db, "row " + std::to_string(i));
    }
    struct Case {
        std::int64_t limit;
        std::vector<std::uint64_t> ids;
        std::size_t skipped;  // only the rows walked until the limit was reached
    };
    // Walking down from 6: limit 3 reads 6, skips 5, reads 4, skips 3, reads 2 and stops, so 2 are
    // skipped. Limit 2 stops at 4 with 1 skipped, limit 1 stops at 6 with none, and limit 0 reads
    // nothing. Limit -1 walks every row and skips both.
    const Case cases[] = {
        {3, {6, 4, 2}, 2}, {2, {6, 4}, 1}, {1, {6}, 0}, {0, {}, 0}, {-1, {6, 4, 2, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        auto loaded = load_recent(db, c.limit);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
        std::vector<std::uint64_t> ids;
        for (const Clip& clip : loaded->clips)
            ids.push_back(clip.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(loaded->skipped, c.skipped);
    }
}

TEST_F(HistoryStore, AFileThatIsNotADatabaseFailsToOpen) {
    std::ofstream(path()) << "this is a plain text file, long enough to fill a header of sorts....."
                             "............................................................";
    auto db = open_db(path());
    ASSERT_FALSE(db.has_value());
    // The failure already shows at open_db, with SQLite's own code and message.
    EXPECT_EQ(db.error().code, SQLITE_NOTADB);
    EXPECT_EQ(db.error().message, "file is not a database");
}

TEST_F(HistoryStore, AFileThatCannotBeOpenedNamesItsPath) {
    const fs::path missing = dir_ / "no-such-dir" / "history.db";
    auto db = open_db(missing);
    ASSERT_FALSE(db.has_value());
    // Only the low byte is compared, because SQLite may answer an extended code whose primary code
    // is SQLITE_CANTOPEN.
    EXPECT_EQ(db.error().code & 0xFF, SQLITE_CANTOPEN);
    // The store appends the path to SQLite's message, so a caller can tell which file failed.
    EXPECT_EQ(db.error().message, "unable to open database file: " + missing.string());

    // A path holding a NUL byte is refused with code 0 rather than with a SQLite result code.
    auto nul = open_db(fs::path(std::string("a\0b", 3)));
    ASSERT_FALSE(nul.has_value());
    EXPECT_EQ(nul.error().code, 0);
    // A name holding a byte that is not valid UTF-8 is refused, and no file is created under it.
    auto invalid = open_db(dir_ / "bad\xFFname.db");
    ASSERT_FALSE(invalid.has_value());
    EXPECT_FALSE(fs::exists(dir_ / "bad\xFFname.db"));
}

// The permission bits of a file, or -1 when it is missing.
int mode_of(const fs::path& path) {
    struct stat st {};
    // Masking with 07777 keeps the permission bits with setuid, setgid and sticky, and drops the
    // file-type bits.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

using test::ScopedUmask;

TEST_F(HistoryStore, ANewFileAndItsJournalAreOwnerOnlyWhateverTheUmask) {
    // 0277 would leave the owner unable to write; SQLite gives a journal the
    // mode of its database, so an open write transaction shows the journal's.
    for (const mode_t mask : {022, 0, 0277}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        const fs::path file = dir_ / ("history-" + std::to_string(mask) + ".db");
        // The umask is set before open_db because it applies at the moment the file is created.
        ScopedUmask scoped(mask);
        auto db = open_db(file);
        ASSERT_TRUE(db.has_value()) << db.error().message;
        EXPECT_EQ(mode_of(file), 0600);
        // The open write transaction keeps the rollback journal on disk, so its mode can be read
        // before COMMIT.
        exec(*db,
             "BEGIN; INSERT INTO clips (content, category, timestamp) VALUES ('a', 'text', 1)");
        EXPECT_EQ(mode_of(fs::path(file.string() + "-journal")), 0600);
        exec(*db, "COMMIT");
        EXPECT_EQ(row_count(*db), 1);
    }
}

TEST_F(HistoryStore, AnExistingFileKeepsItsModeAndNamesThatAreNoFilesCreateNone) {
    // Tightening an existing file is the caller's business (it reports a
    // failure); the store opens what is there.
    { std::ofstream create(path()); }
    // The empty file created above gets 0640, and open_db turns it into a database without
    // changing that mode.
    ASSERT_EQ(::chmod(path().c_str(), 0640), 0);
    Connection db = open();
    EXPECT_EQ(mode_of(path()), 0640);
    exec(db, "BEGIN; INSERT INTO clips (content, category, timestamp) VALUES ('a', 'text', 1)");
    EXPECT_EQ(mode_of(fs::path(path().string() + "-journal")), 0640);
    exec(db, "COMMIT");

    // A database in memory and a URI file name (the connection takes URIs)
    // leave no file of those names behind.
    const fs::path cwd = fs::current_path();
    // Working inside the temporary folder means any file those names created would land in dir_,
    // where the checks below look. The old folder is restored right after the two opens.
    fs::current_path(dir_);
    auto memory = open_db(":memory:");
    auto uri = open_db("file:uri.db?mode=memory");
    fs::current_path(cwd);
    EXPECT_TRUE(memory.has_value());
    EXPECT_TRUE(uri.has_value());
    EXPECT_FALSE(fs::exists(dir_ / ":memory:"));
    EXPECT_FALSE(fs::exists(dir_ / "file:uri.db?mode=memory"));
}

TEST_F(HistoryStore, ATableWithOtherColumnsIsLeftUnchanged) {
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
        Connection db(raw);
        // A clips table with other columns, which open_db neither alters nor replaces, so its row
        // survives.
        exec(db, "CREATE TABLE clips (id INTEGER PRIMARY KEY, body TEXT)");
        exec(db, "INSERT INTO clips (body) VALUES ('kept')");
    }
    Connection db = open();
    EXPECT_EQ(row_count(db), 1);
    // Both the insert and the load fail with SQLite's message about the missing column, and the
    // table is left untouched.
    auto inserted = insert_clip(db, "x", "text", std::nullopt, 1);
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error().message, "table clips has no column named content");
    auto loaded = load_recent(db, HISTORY_LIMIT);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().message, "no such column: content");
}

TEST(SerializeClip, EscapesOnlyWhatJsonRequires) {
    // Appends every control byte from 0x00 to 0x1F to the content, to check how each one is
    // escaped.
    std::string control;
    for (int c = 0; c < 0x20; ++c)
        control.push_back(static_cast<char>(c));
    const Clip clip{0, std::string("q\"b\\s/\x7F\xC3\xA9\xF0\x9F\x98\x80") + control, "code",
                    "https://x.test/?a=1", 42};
    // serialize_clip appends to the string, keeping the prefix already in it.
    std::string json = "prefix:";
    serialize_clip(clip, json);
    EXPECT_EQ(json,
              "prefix:{\"id\":0,\"content\":\"q\\\"b\\\\s/\x7F\xC3\xA9\xF0\x9F\x98\x80"
              "\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
              "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018"
              "\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\",\"category\":\"code\","
              "\"cleaned\":\"https://x.test/?a=1\",\"timestamp\":42}");
}

}  // namespace
}  // namespace verrantel
