#include "lib/open_history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace verrantel {
namespace {

namespace fs = std::filesystem;

// Start-up on a history.db made by the test, with standard error captured.
class OpenHistory : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "verrantel-open-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        state_.database.lock()->reset();
        fs::remove_all(dir_);
    }

    fs::path path() const { return dir_ / "history.db"; }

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

    AppState state_;
    fs::path dir_;
};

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

}  // namespace
}  // namespace verrantel
