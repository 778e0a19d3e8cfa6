#include "outside/web_services/report_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace web {
namespace {

// Long enough for another process's transaction to end on a busy machine; a store that
// stays locked longer than this answers its request with a failure.
constexpr int kBusyTimeoutMs = 10000;

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Creates the folders of `folder` that are missing, readable by the user only: the reports
// name devices.
bool MakeFolders(const std::filesystem::path& folder, std::string* error) {
    std::filesystem::path built;
    for (const std::filesystem::path& part : folder) {
        built /= part;
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(built, ec);
        if (std::filesystem::is_directory(status)) continue;
        if (std::filesystem::exists(status)) {
            *error = built.string() + " is not a folder";
            return false;
        }
        if (mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot create the folder " + built.string() + ": " + std::generic_category().message(errno);
            return false;
        }
    }
    return true;
}

// The database and the journal files SQLite keeps beside it hold the user's feedback:
// readable by the user only, also when an earlier version left them wider. SQLite creates
// the journals with the database's mode, so a private database keeps them private.
bool MakePrivate(const std::filesystem::path& db, std::string* error) {
    const int fd = open(db.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // SQLite's own open tells best why a path is no database (a folder, a file not ours).
    if (fd < 0) return true;
    struct stat status;
    bool ok = fstat(fd, &status) == 0;
    if (ok && status.st_uid == geteuid() && (status.st_mode & 077) != 0) ok = fchmod(fd, 0600) == 0;
    if (!ok) *error = "cannot make it private: " + std::generic_category().message(errno);
    close(fd);
    for (const char* journal : {"-wal", "-shm", "-journal"}) {
        const std::filesystem::path beside = db.string() + journal;
        const int other = open(beside.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (other < 0) continue;
        if (fstat(other, &status) == 0 && status.st_uid == geteuid() && (status.st_mode & 077) != 0)
            fchmod(other, 0600);
        close(other);
    }
    return ok;
}

Statement Prepare(sqlite3* db, const std::string& sql, std::string* error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        *error = std::string(sqlite3_errmsg(db)) + " (in: " + sql + ")";
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

// Runs a statement that returns no rows, leaving it ready for the next run.
bool Run(sqlite3* db, sqlite3_stmt* statement, std::string* error) {
    const int rc = sqlite3_step(statement);
    const bool done = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!done) *error = sqlite3_errmsg(db);
    sqlite3_reset(statement);
    return done;
}

// The table of `kind`. Its names come from report_kinds.cc, never from a request.
std::string CreateTableSql(const ReportKind& kind) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + std::string(kind.table) +
                      " (id INTEGER PRIMARY KEY, received_at TEXT NOT NULL DEFAULT "
                      "(strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";
    for (const ReportColumn& column : kind.columns)
        sql += ", " + std::string(column.key) + (column.integer ? " INTEGER NOT NULL" : " TEXT NOT NULL");
    return sql + ")";
}

std::string InsertSql(const ReportKind& kind) {
    std::string names, slots;
    for (size_t i = 0; i < kind.columns.size(); ++i) {
        names += (i ? ", " : "") + std::string(kind.columns[i].key);
        slots += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    return "INSERT INTO " + std::string(kind.table) + " (" + names + ") VALUES (" + slots + ")";
}

}  // namespace

struct ReportStore::Connection {
    Db db;  // declared first: closed after every statement below is finalized
    Statement begin, commit, rollback;
    std::map<std::string_view, Statement> inserts;  // by table
};

ReportStore::ReportStore(std::filesystem::path path, std::unique_ptr<Connection> connection)
    : path_(std::move(path)), connection_(std::move(connection)) {}

ReportStore::~ReportStore() = default;

std::unique_ptr<ReportStore> ReportStore::Open(const std::filesystem::path& path, std::string* error) {
    std::string cause;
    auto fail = [&](const std::string& why) {
        *error = "cannot open the report store " + path.string() + ": " + why;
        return nullptr;
    };
    if (path.empty()) return fail("no path");
    if (path.has_parent_path() && !MakeFolders(path.parent_path(), &cause)) return fail(cause);
    if (!MakePrivate(path, &cause)) return fail(cause);

    auto connection = std::make_unique<Connection>();
    sqlite3* raw = nullptr;
    // The store's own mutex keeps this connection to one thread at a time.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    connection->db.reset(raw);
    if (rc != SQLITE_OK) return fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    sqlite3* db = raw;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // The write-ahead log lets readers (the tests, the maker's tools) read while requests
    // are stored. A file that is no database fails here, at its first read.
    std::vector<std::string> setup = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"};
    for (const ReportKind& kind : ReportKinds()) setup.push_back(CreateTableSql(kind));
    for (const std::string& sql : setup) {
        Statement statement = Prepare(db, sql, &cause);
        if (!statement || !Run(db, statement.get(), &cause)) return fail(cause);
    }
    connection->begin = Prepare(db, "BEGIN IMMEDIATE", &cause);
    connection->commit = Prepare(db, "COMMIT", &cause);
    connection->rollback = Prepare(db, "ROLLBACK", &cause);
    if (!connection->begin || !connection->commit || !connection->rollback) return fail(cause);
    for (const ReportKind& kind : ReportKinds()) {
        // A table left by another version with other columns fails here.
        Statement insert = Prepare(db, InsertSql(kind), &cause);
        if (!insert) return fail(cause);
        connection->inserts.emplace(kind.table, std::move(insert));
    }
    return std::unique_ptr<ReportStore>(new ReportStore(path, std::move(connection)));
}

bool ReportStore::Insert(const ReportKind& kind, const std::vector<std::string>& values, int64_t* row_id,
                         std::string* error) {
    auto found = connection_->inserts.find(kind.table);
    if (found == connection_->inserts.end()) {
        *error = "the store has no table " + std::string(kind.table);
        return false;
    }
    if (values.size() != kind.columns.size()) {
        *error = std::to_string(values.size()) + " values for the " + std::to_string(kind.columns.size()) +
                 " columns of " + std::string(kind.table);
        return false;
    }
    std::lock_guard<std::mutex> lock(write_mutex_);
    sqlite3* db = connection_->db.get();
    sqlite3_stmt* insert = found->second.get();
    // Bound, not pasted: the values are whatever the request carried.
    for (size_t i = 0; i < values.size(); ++i) {
        const ReportColumn& column = kind.columns[i];
        int rc;
        if (column.integer) {
            std::optional<int64_t> number = DecimalInteger(values[i]);
            if (!number) {
                sqlite3_clear_bindings(insert);
                *error = std::string(column.key) + " is not a decimal integer";
                return false;
            }
            rc = sqlite3_bind_int64(insert, static_cast<int>(i + 1), *number);
        } else {
            rc = sqlite3_bind_text(insert, static_cast<int>(i + 1), values[i].data(), static_cast<int>(values[i].size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            *error = std::string(column.key) + ": " + sqlite3_errstr(rc);
            sqlite3_clear_bindings(insert);
            return false;
        }
    }

    std::string cause;
    bool stored = Run(db, connection_->begin.get(), &cause);
    if (stored) {
        stored = Run(db, insert, &cause);
        if (stored && row_id) *row_id = sqlite3_last_insert_rowid(db);
        if (stored) stored = Run(db, connection_->commit.get(), &cause);
    }
    sqlite3_clear_bindings(insert);
    if (!stored) {
        *error = cause;
        // A failed COMMIT or INSERT can leave the transaction open: end it, storing nothing.
        std::string rollback_cause;
        if (!sqlite3_get_autocommit(db) && !Run(db, connection_->rollback.get(), &rollback_cause))
            *error += "; rollback failed: " + rollback_cause;
    }
    return stored;
}

std::vector<ReportRow> ReadRows(const std::filesystem::path& db_path, std::string_view table, std::string* error) {
    error->clear();
    const ReportKind* kind = ReportKindOfTable(table);
    if (!kind) {
        *error = "the report store has no table " + std::string(table);
        return {};
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        *error = "cannot read " + db_path.string() + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        return {};
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    Statement select = Prepare(raw, "SELECT * FROM " + std::string(kind->table) + " ORDER BY id", error);
    if (!select) return {};
    std::vector<ReportRow> rows;
    for (;;) {
        const int step = sqlite3_step(select.get());
        if (step == SQLITE_DONE) break;
        if (step != SQLITE_ROW) {
            *error = "cannot read " + db_path.string() + ": " + sqlite3_errmsg(raw);
            return {};
        }
        ReportRow row;
        for (int i = 0; i < sqlite3_column_count(select.get()); ++i) {
            const unsigned char* text = sqlite3_column_text(select.get(), i);
            const int bytes = sqlite3_column_bytes(select.get(), i);
            row[sqlite3_column_name(select.get(), i)] =
                text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)) : std::string();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace web
