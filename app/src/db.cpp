#include "db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <variant>

#include "verrantel/support/utf8.h"

namespace verrantel {

namespace {

// The schema batch. SQLite keeps this text in the file's schema, so its bytes
// (blanks and line breaks included) are part of the file format.
constexpr std::string_view SCHEMA =
    "CREATE TABLE IF NOT EXISTS clips (\n"
    "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "            content TEXT NOT NULL,\n"
    "            category TEXT NOT NULL,\n"
    "            cleaned TEXT,\n"
    "            timestamp INTEGER NOT NULL\n"
    "        );";
static_assert(SCHEMA.size() == 231);

// No LIMIT: load_recent counts only the rows it can read towards its limit,
// and stops stepping once it has them.
constexpr std::string_view SELECT_RECENT =
    "SELECT id, content, category, cleaned, timestamp FROM clips ORDER BY id DESC";
constexpr std::string_view INSERT_CLIP =
    "INSERT INTO clips (content, category, cleaned, timestamp) VALUES (?1, ?2, ?3, ?4)";
// The trim's walk over the table, and its reading of one row as the load
// reads it.
constexpr std::string_view SELECT_IDS = "SELECT id FROM clips ORDER BY id DESC";
constexpr std::string_view SELECT_CLIP =
    "SELECT id, content, category, cleaned, timestamp FROM clips WHERE id = ?1";
constexpr std::string_view DELETE_RANGE = "DELETE FROM clips WHERE id BETWEEN ?1 AND ?2";
constexpr std::string_view CLEAR_CLIPS = "DELETE FROM clips";

DbError sqlite_error(sqlite3* db, int code) {
    return {code, sqlite3_errmsg(db)};
}

Unexpected<DbError> fail(sqlite3* db, int code) {
    return Unexpected(sqlite_error(db, code));
}

Unexpected<DbError> fail(std::string message) {
    return Unexpected(DbError{0, std::move(message)});
}

// A prepared statement, finalized on every path.
class Statement {
public:
    sqlite3_stmt* get() const { return stmt_.get(); }

    static DbResult<Statement> prepare(sqlite3* db, std::string_view sql, const char** tail) {
        sqlite3_stmt* raw = nullptr;
        const int rc =
            sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &raw, tail);
        Statement statement(raw);
        if (rc != SQLITE_OK)
            return fail(db, rc);
        return statement;
    }

private:
    explicit Statement(sqlite3_stmt* raw) : stmt_(raw) {}
    struct Finalize {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// One value bound to a positional parameter.
using Value = std::variant<std::int64_t, std::string_view, std::nullopt_t>;

DbResult<Statement> prepare_bound(sqlite3* db, std::string_view sql,
                                  std::initializer_list<Value> values) {
    auto prepared = Statement::prepare(db, sql, nullptr);
    if (!prepared)
        return Unexpected(std::move(prepared).error());
    sqlite3_stmt* stmt = prepared->get();
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != static_cast<int>(values.size())) {
        return fail("wrong number of parameters: the statement takes " + std::to_string(expected) +
                    ", " + std::to_string(values.size()) + " given");
    }
    int index = 1;
    for (const Value& value : values) {
        int rc = SQLITE_OK;
        if (const auto* i = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(stmt, index, *i);
        } else if (const auto* s = std::get_if<std::string_view>(&value)) {
            // The caller's text outlives the statement (finalized before
            // prepare_bound's caller returns), so SQLite need not copy it.
            rc = sqlite3_bind_text64(stmt, index, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
        } else {
            rc = sqlite3_bind_null(stmt, index);
        }
        if (rc != SQLITE_OK)
            return fail(db, rc);
        ++index;
    }
    return prepared;
}

// Runs a statement that changes rows; returns the number of rows changed.
DbResult<std::int64_t> execute(sqlite3* db, std::string_view sql,
                               std::initializer_list<Value> values) {
    auto prepared = prepare_bound(db, sql, values);
    if (!prepared)
        return Unexpected(std::move(prepared).error());
    sqlite3_stmt* stmt = prepared->get();
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
        const int reset = sqlite3_reset(stmt);
        if (reset != SQLITE_OK)
            return fail(db, reset);
        return sqlite3_changes64(db);
    }
    if (rc == SQLITE_ROW)
        return fail("a statement that changes rows returned rows");
    return fail(db, rc);
}

// Runs every statement of a batch, each stepped to completion.
DbResult<bool> run_batch(sqlite3* db, std::string_view batch) {
    const char* const end = batch.data() + batch.size();
    const char* next = batch.data();
    while (next < end) {
        const char* tail = nullptr;
        auto prepared = Statement::prepare(db, std::string_view(next, end - next), &tail);
        if (!prepared)
            return Unexpected(std::move(prepared).error());
        next = tail;
        if (prepared->get() == nullptr)
            continue;  // only blanks or a comment were left
        int rc;
        while ((rc = sqlite3_step(prepared->get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            return fail(db, rc);
    }
    return true;
}

std::uint64_t to_unsigned(std::int64_t v) {
    return std::bit_cast<std::uint64_t>(v);
}
std::int64_t to_signed(std::uint64_t v) {
    return std::bit_cast<std::int64_t>(v);
}

constexpr std::array<const char*, 5> COLUMN_NAMES = {"id", "content", "category", "cleaned",
                                                     "timestamp"};

const char* storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        case SQLITE_BLOB:
            return "Blob";
        default:
            return "Null";
    }
}

DbError invalid_column_type(int index, int type) {
    return {0, std::string("invalid column type ") + storage_class_name(type) +
                   " at index: " + std::to_string(index) + ", name: " + COLUMN_NAMES[index]};
}

// The five cells of one row of `clips`, as a stepped query gives them.
struct QueryRow {
    sqlite3_stmt* stmt;
    int type(int i) const { return sqlite3_column_type(stmt, i); }
    std::int64_t integer(int i) const { return sqlite3_column_int64(stmt, i); }
    std::string_view text(int i) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return {bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))};
    }
};

template <class Row>
DbResult<std::uint64_t> integer_column(const Row& row, int index) {
    const int type = row.type(index);
    if (type != SQLITE_INTEGER)
        return Unexpected(invalid_column_type(index, type));
    return to_unsigned(row.integer(index));
}

template <class Row>
DbResult<std::optional<std::string_view>> text_column(const Row& row, int index, bool nullable) {
    const int type = row.type(index);
    if (type == SQLITE_NULL && nullable)
        return std::optional<std::string_view>();
    if (type != SQLITE_TEXT)
        return Unexpected(invalid_column_type(index, type));
    const std::string_view text = row.text(index);
    if (!utf8::is_valid(text)) {
        return fail(std::string("column ") + std::to_string(index) + " (" + COLUMN_NAMES[index] +
                    ") holds text that is not valid UTF-8");
    }
    return std::optional<std::string_view>(text);
}

// A row of `clips` whose texts still point into SQLite's buffers.
struct ClipView {
    std::uint64_t id;
    std::string_view content;
    std::string_view category;
    std::optional<std::string_view> cleaned;
    std::uint64_t timestamp;
};

// Reads the five cells, columns 0 to 4, as one clip; the first cell that
// cannot be read (another storage class, text that is not UTF-8) is the
// error. The load and the trim both decide with this.
template <class Row>
DbResult<ClipView> read_row(const Row& row) {
    auto id = integer_column(row, 0);
    if (!id)
        return Unexpected(std::move(id).error());
    auto content = text_column(row, 1, false);
    if (!content)
        return Unexpected(std::move(content).error());
    auto category = text_column(row, 2, false);
    if (!category)
        return Unexpected(std::move(category).error());
    auto cleaned = text_column(row, 3, true);
    if (!cleaned)
        return Unexpected(std::move(cleaned).error());
    auto timestamp = integer_column(row, 4);
    if (!timestamp)
        return Unexpected(std::move(timestamp).error());
    return ClipView{*id, **content, **category, *cleaned, *timestamp};
}

DbResult<Clip> read_clip(sqlite3_stmt* stmt) {
    auto row = read_row(QueryRow{stmt});
    if (!row)
        return Unexpected(std::move(row).error());
    Clip clip{row->id, std::string(row->content), std::string(row->category), std::nullopt,
              row->timestamp};
    if (row->cleaned)
        clip.cleaned.emplace(*row->cleaned);
    return clip;
}

// Whether load_recent can read the row `id`: its cells are read and judged as
// the load judges them. A row that is no longer there counts as one that
// cannot be read, so that nothing is deleted for it.
DbResult<bool> row_readable(sqlite3* db, std::int64_t id) {
    auto prepared = prepare_bound(db, SELECT_CLIP, {id});
    if (!prepared)
        return Unexpected(std::move(prepared).error());
    const int rc = sqlite3_step(prepared->get());
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        return fail(db, rc);
    return read_row(QueryRow{prepared->get()}).has_value();
}

// Every id of `clips`, highest first.
DbResult<std::vector<std::int64_t>> ids_highest_first(sqlite3* db) {
    auto prepared = prepare_bound(db, SELECT_IDS, {});
    if (!prepared)
        return Unexpected(std::move(prepared).error());
    std::vector<std::int64_t> ids;
    int rc;
    while ((rc = sqlite3_step(prepared->get())) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(prepared->get(), 0));
    if (rc != SQLITE_DONE)
        return fail(db, rc);
    return ids;
}

// A run of ids, all of them rows that the trim deletes.
struct IdRange {
    std::int64_t lowest;
    std::int64_t highest;
};

void append_unsigned(std::string& out, std::uint64_t value) {
    char digits[20];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, result.ptr);
}

// Creates a missing database file empty, readable and writable by its owner
// alone, before SQLite opens it: SQLite would create it with 0644 less the
// umask, and gives its journals the mode of the database file. O_EXCL leaves
// an existing file (or link) alone; the owner's bits are set again in case
// the umask took them. Any failure is left for SQLite's own open to report.
void create_private_file(const std::string& name) {
    // Names that SQLite does not take as a plain file name: a database in
    // memory, a temporary one, and a URI (the connection takes URIs).
    if (name.empty() || name == ":memory:" || name.starts_with("file:"))
        return;
    int fd;
    do {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
}

}  // namespace

bool reports_damage(const DbError& error) {
    const int primary = error.code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

DbResult<Connection> open_db(const std::filesystem::path& path) {
    const std::string& name = path.native();
    if (name.find('\0') != std::string::npos)
        return fail("the path contains a NUL character");
    if (!utf8::is_valid(name))
        return fail("the path is not valid Unicode");

    create_private_file(name);
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    // The handle is owned (and closed on every failure path) from here on.
    Connection connection(raw);
    if (rc != SQLITE_OK) {
        if (raw == nullptr)
            return fail(sqlite3_errstr(rc));
        DbError error = sqlite_error(raw, rc);
        if ((rc & 0xFF) == SQLITE_CANTOPEN)
            error.message += ": " + name;
        return Unexpected(std::move(error));
    }
    if (const int busy = sqlite3_busy_timeout(raw, 5000); busy != SQLITE_OK) {
        return fail(raw, busy);
    }
    if (auto schema = run_batch(raw, SCHEMA); !schema)
        return Unexpected(std::move(schema).error());
    return connection;
}

DbResult<LoadedClips> load_recent(Connection& db, std::int64_t limit) {
    auto prepared = prepare_bound(db.get(), SELECT_RECENT, {});
    if (!prepared)
        return Unexpected(std::move(prepared).error());
    sqlite3_stmt* stmt = prepared->get();
    LoadedClips loaded;
    const auto wants_more = [&] {
        return limit < 0 || loaded.clips.size() < static_cast<std::uint64_t>(limit);
    };
    while (wants_more()) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return fail(db.get(), rc);
        if (auto clip = read_clip(stmt)) {
            db.readable_rows()[to_signed(clip->id)] = true;
            loaded.clips.push_back(std::move(*clip));
        } else {
            if (sqlite3_column_type(stmt, 0) == SQLITE_INTEGER)
                db.readable_rows()[sqlite3_column_int64(stmt, 0)] = false;
            ++loaded.skipped;
        }
    }
    if (const int reset = sqlite3_reset(stmt); reset != SQLITE_OK)
        return fail(db.get(), reset);
    return loaded;
}

DbResult<std::uint64_t> insert_clip(Connection& db, std::string_view content,
                                    std::string_view category,
                                    std::optional<std::string_view> cleaned,
                                    std::uint64_t timestamp) {
    const Value cleaned_value = cleaned ? Value(*cleaned) : Value(std::nullopt);
    auto inserted =
        execute(db.get(), INSERT_CLIP, {content, category, cleaned_value, to_signed(timestamp)});
    if (!inserted)
        return Unexpected(std::move(inserted).error());
    const std::int64_t id = sqlite3_last_insert_rowid(db.get());
    // The row holds the texts as given: the load can read it when they are
    // UTF-8 (the id and the timestamp are integers).
    db.readable_rows()[id] = utf8::is_valid(content) && utf8::is_valid(category) &&
                             (!cleaned || utf8::is_valid(*cleaned));
    return to_unsigned(id);
}

DbResult<std::int64_t> trim_clips(Connection& db, std::int64_t keep) {
    if (keep < 0)
        return 0;
    auto ids = ids_highest_first(db.get());
    if (!ids)
        return Unexpected(std::move(ids).error());
    // From the highest id down: the first `keep` rows that can be read stay,
    // and so does every row that cannot be read; the other rows that can be
    // read go, each run of them between two rows that stay in one delete.
    std::map<std::int64_t, bool>& known = db.readable_rows();
    std::map<std::int64_t, bool> staying;
    std::vector<IdRange> going;
    std::int64_t kept = 0;
    bool in_run = false;
    for (const std::int64_t id : *ids) {
        bool readable;
        if (const auto verdict = known.find(id); verdict != known.end()) {
            readable = verdict->second;
        } else {
            auto judged = row_readable(db.get(), id);
            if (!judged)
                return Unexpected(std::move(judged).error());
            readable = *judged;
        }
        if (readable && kept == keep) {
            if (in_run)
                going.back().lowest = id;
            else
                going.push_back({id, id});
            in_run = true;
            continue;
        }
        in_run = false;
        staying.emplace(id, readable);
        if (readable)
            ++kept;
    }
    // Only the rows that stay are remembered; rows gone from the file since
    // are forgotten with the rest.
    known = std::move(staying);
    std::int64_t deleted = 0;
    for (const IdRange& range : going) {
        auto gone = execute(db.get(), DELETE_RANGE, {range.lowest, range.highest});
        if (!gone)
            return Unexpected(std::move(gone).error());
        deleted += *gone;
    }
    return deleted;
}

DbResult<std::int64_t> clear_clips(Connection& db) {
    auto cleared = execute(db.get(), CLEAR_CLIPS, {});
    if (cleared)
        db.readable_rows().clear();
    return cleared;
}

void serialize_clip(const Clip& clip, std::string& out) {
    // Room for the texts and the rest of the object, so that a large clip
    // is written without the string growing (and copying itself) on the way.
    out.reserve(out.size() + clip.content.size() + clip.category.size() +
                (clip.cleaned ? clip.cleaned->size() : 0) + 128);
    out += "{\"id\":";
    append_unsigned(out, clip.id);
    out += ",\"content\":";
    append_json_string(out, clip.content);
    out += ",\"category\":";
    append_json_string(out, clip.category);
    out += ",\"cleaned\":";
    if (clip.cleaned) {
        append_json_string(out, *clip.cleaned);
    } else {
        out += "null";
    }
    out += ",\"timestamp\":";
    append_unsigned(out, clip.timestamp);
    out.push_back('}');
}

}  // namespace verrantel
