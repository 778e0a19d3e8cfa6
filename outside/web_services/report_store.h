#pragma once
// The maker's report store: one SQLite database with a table per kind of report
// (report_kinds.h). Each table holds
//   id            INTEGER PRIMARY KEY   the order of arrival
//   received_at   TEXT                  when it was stored, UTC: "2024-05-01T12:34:56.789Z"
//   <each key>    TEXT, or INTEGER for resultCode; empty values are kept empty
// Tables: device_reports (uuid, customerChannel, sn, pushChannelId, imei, version),
// key_reports (uuid, customerChannel, action_type, resultCode, imei, version) and
// feedback (feedback_content, uuid, customerChannel).
//
//   std::string error;
//   std::unique_ptr<web::ReportStore> store = web::ReportStore::Open(path, &error);
//   if (!store) ...;                                   // `error` says why
//   store->Insert(*web::ReportKindOfTable(web::kFeedbackTable), {"hi||", "0", "Parlomo"}, nullptr, &error);
//   std::vector<web::ReportRow> rows = web::ReadRows(path, web::kFeedbackTable, &error);
//   rows[0]["feedback_content"] == "hi||"
//
// Threads: a store may be used from any number of threads at once; its writes go through one
// connection, one at a time, each in a transaction of its own. Other connections and
// processes may read and write the same file meanwhile (write-ahead log, and a busy timeout
// of 10 s for the locks they hold).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "outside/web_services/report_kinds.h"

struct sqlite3;
struct sqlite3_stmt;

namespace web {

// One stored row: column name to value as text ("" for NULL), id and received_at included.
using ReportRow = std::map<std::string, std::string>;

class ReportStore {
public:
    // Opens the database at `path`, creating it, the folders above it (mode 0700) and its
    // tables when missing. Null with the cause in `error` when it cannot (a folder that
    // cannot be made, a file that is not a database, a table of another shape).
    static std::unique_ptr<ReportStore> Open(const std::filesystem::path& path, std::string* error);
    ~ReportStore();
    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;

    // Stores one report of `kind`: `values` in the order of the kind's columns (integer
    // columns as decimal text). All of it or nothing: false with the cause in `error`, and
    // nothing stored, when the row cannot be written. `row_id` (may be null) receives the id.
    bool Insert(const ReportKind& kind, const std::vector<std::string>& values, int64_t* row_id, std::string* error);

    const std::filesystem::path& path() const { return path_; }

private:
    struct Connection;
    ReportStore(std::filesystem::path path, std::unique_ptr<Connection> connection);

    const std::filesystem::path path_;
    std::mutex write_mutex_;  // one write at a time on the one connection
    std::unique_ptr<Connection> connection_;
};

// Every row of `table` (one of the tables above) in `db_path`, in the order stored, read
// through a connection of its own (any thread, any process). Empty with the cause in
// `error` when the file or the table cannot be read; `error` is left empty otherwise.
std::vector<ReportRow> ReadRows(const std::filesystem::path& db_path, std::string_view table, std::string* error);

}  // namespace web
