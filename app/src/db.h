// The history store: the table `clips` in history.db, the `Clip` record and
// its JSON form.
//
// The store takes no locks: the caller owns the connection (AppState's
// `database` mutex guards it once it is shared), and what the store learns
// between calls (which rows can be read) is kept in the connection. Every
// operation but `serialize_clip` returns its result or an error value and
// writes nothing to standard error.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verrantel/support/expected.h"
#include "verrantel/support/json_string.h"

namespace verrantel {

// The number of rows loaded at start-up, kept in `clips`, and kept in memory.
inline constexpr std::int64_t HISTORY_LIMIT = 500;

// One history entry.
struct Clip {
    std::uint64_t id = 0;                // row id in `clips`; 0 when the clip was not stored
    std::string content;                 // the captured text, trimmed
    std::string category;                // one of the nine category names
    std::optional<std::string> cleaned;  // the tracker-free form of a link
    std::uint64_t timestamp = 0;         // whole seconds since the Unix epoch

    bool operator==(const Clip&) const = default;
};

// An error of the store. `code` is SQLite's extended result code, or 0 for an
// error found outside SQLite; `message` is the text that callers print.
struct DbError {
    int code = 0;
    std::string message;
};

// SQLite's verdict that the file itself is damaged (SQLITE_CORRUPT or
// SQLITE_NOTADB, with any extended code). Writing on into such a file could
// damage it further.
bool reports_damage(const DbError& error);

template <class T>
using DbResult = Expected<T, DbError>;

// An open SQLite connection; closed when the owner lets go of it.
class Connection {
public:
    explicit Connection(sqlite3* handle) : handle_(handle) {}
    sqlite3* get() const { return handle_.get(); }

    // Whether load_recent can read a row of `clips`, by id, for the rows that
    // this connection has loaded, inserted or judged in a trim (and that were
    // still there at the last trim). The trim decides by it, so that it reads
    // a stored row only the first time it meets it. The program never
    // changes a stored row and ids are never given twice, so a verdict holds
    // for as long as its row is there.
    std::map<std::int64_t, bool>& readable_rows() { return readable_rows_; }

private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Close> handle_;
    std::map<std::int64_t, bool> readable_rows_;
};

// Opens or creates the database file (its directory must exist) and creates
// the table `clips` when it is missing; an existing table is left unchanged.
// A new file gets mode 0600 whatever the umask, and so do SQLite's journals
// of it; an existing file keeps its mode.
DbResult<Connection> open_db(const std::filesystem::path& path);

// What load_recent read.
struct LoadedClips {
    std::vector<Clip> clips;  // highest id first
    std::size_t skipped = 0;  // rows passed over because a column could not be read
};

// The newest rows that can be read, highest id first, at most `limit` (a
// negative limit: all). A row with a column that cannot be read (a storage
// class other than the column's, text that is not UTF-8) is passed over and
// counted, and the rows below it fill its place; it stays in the file as it
// is. A failure to prepare, step or reset the query fails the whole read.
DbResult<LoadedClips> load_recent(Connection& db, std::int64_t limit);

// Adds one row and returns its id.
DbResult<std::uint64_t> insert_clip(Connection& db, std::string_view content,
                                    std::string_view category,
                                    std::optional<std::string_view> cleaned,
                                    std::uint64_t timestamp);

// Deletes the rows that load_recent can read, all but the `keep` with the
// highest ids; returns how many went. A row that cannot be read is never
// deleted and does not count against `keep`, so it stays for recovery and
// the rows the load shows in its place stay too; a table without such rows
// keeps exactly its `keep` highest ids. A negative `keep` deletes nothing.
// It walks the ids of the table; a row's cells are read only when the
// connection does not know yet whether the row can be read (a row another
// connection wrote, or one below the rows loaded at start), and then once.
// The walk, any such reads and the deletes (one for each run of ids that go)
// are separate statements.
DbResult<std::int64_t> trim_clips(Connection& db, std::int64_t keep);

// Deletes every row; returns how many went. Ids go on above every id used.
DbResult<std::int64_t> clear_clips(Connection& db);

// Appends the clip as one compact JSON object:
// {"id":…,"content":"…","category":"…","cleaned":"…"|null,"timestamp":…}
void serialize_clip(const Clip& clip, std::string& out);

}  // namespace verrantel
