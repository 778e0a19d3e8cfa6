// The report store on real SQLite files: its tables, what it keeps and reads back, what it
// refuses, and several writers at once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "outside/web_services/report_store.h"
#include "tests/support/temp_dir.h"

namespace {

using web::ReportKindOfTable;
using web::ReportRow;
using web::ReportStore;

// The lookup is dereferenced unchecked, so only known table names may be passed.
const web::ReportKind& Kind(std::string_view table) { return *ReportKindOfTable(table); }

// Runs `sql` on a connection of its own, as another program using the file would.
std::string Exec(const std::filesystem::path& db_path, const std::string& sql) {
    // The 10-second busy timeout lets this connection wait for the store's locks instead of
    // failing at once. The function returns "" on success, otherwise SQLite's message, or "failed"
    // when SQLite gave none.
    sqlite3* db = nullptr;
    sqlite3_open(db_path.c_str(), &db);
    sqlite3_busy_timeout(db, 10000);
    char* message = nullptr;
    std::string error;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) error = message ? message : "failed";
    sqlite3_free(message);
    sqlite3_close(db);
    return error;
}

std::vector<std::string> ColumnNames(const std::filesystem::path& db_path, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open(db_path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> names;
    if (sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
            names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return names;
}

std::vector<ReportRow> Rows(const std::filesystem::path& db_path, std::string_view table) {
    std::string error;
    std::vector<ReportRow> rows = web::ReadRows(db_path, table, &error);
    EXPECT_EQ(error, "") << table;
    return rows;
}

// The current UTC time to the second, as received_at starts.
std::string UtcSecond() {
    // gmtime_r gives UTC. The format has the same shape as the first 19 characters of received_at,
    // so the two compare as strings in time order.
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return text;
}

// Open must create the missing parent folders, and each one it creates must have mode 0700.
TEST(ReportStore, OpenMakesPrivateFoldersAndTheDocumentedTables) {
    testsupport::TempDir dir;
    const std::filesystem::path path = dir / "state" / "parlomo" / "reports.sqlite";
    std::string error;
    ASSERT_TRUE(ReportStore::Open(path, &error)) << error;
    for (const auto& folder : {dir / "state", dir / "state" / "parlomo"}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        // Masking with 0777 drops the file-type bits, so only the permission bits are compared.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    // Other suites and the maker's tools read these names: they are part of the store.
    const struct {
        const char* table;
        std::vector<std::string> columns;
    } tables[] = {
        {"device_reports", {"id", "received_at", "uuid", "customerChannel", "sn", "pushChannelId", "imei", "version"}},
        {"key_reports", {"id", "received_at", "uuid", "customerChannel", "action_type", "resultCode", "imei", "version"}},
        {"feedback", {"id", "received_at", "feedback_content", "uuid", "customerChannel"}},
    };
    // Each table's column list is compared in order, with id and received_at before the report
    // keys.
    for (const auto& t : tables) EXPECT_EQ(ColumnNames(path, t.table), t.columns) << t.table;
}

// Feedback is the user's words: the database and its journals are the user's only, whatever
// the umask, and also when an earlier version left them readable by all.
TEST(ReportStore, TheDatabaseAndItsJournalsAreReadableByTheUserOnly) {
    testsupport::TempDir dir;
    const std::filesystem::path fresh = dir / "fresh.sqlite";
    const std::filesystem::path old = dir / "old.sqlite";
    // umask(022) returns the previous mask. The destructor puts it back when the test leaves,
    // including after a failed ASSERT. Under 022, new files would otherwise be readable by all.
    struct RestoreUmask {
        mode_t before;
        ~RestoreUmask() { umask(before); }
    } restore{umask(022)};
    {
        std::string error;
        // The store is closed at the end of this block, before its file is widened to 0644.
        ASSERT_TRUE(ReportStore::Open(old, &error)) << error;  // made, then widened as an old version left it
    }
    ASSERT_EQ(chmod(old.c_str(), 0644), 0);
    // Empty journals: what a crash leaves, and SQLite starts them afresh.
    for (const char* suffix : {"-wal", "-shm"}) {
        testsupport::WriteFile(old.string() + suffix, "");
        ASSERT_EQ(chmod((old.string() + suffix).c_str(), 0644), 0);
    }
    for (const std::filesystem::path& path : {fresh, old}) {
        SCOPED_TRACE(path.filename().string());
        std::string error;
        std::unique_ptr<ReportStore> store = ReportStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        // Insert takes the values in column order; nullptr is passed when no row id is wanted. The
        // store is still open here, so its -wal and -shm files are expected to exist beside the
        // database, each at 0600.
        ASSERT_TRUE(store->Insert(Kind("feedback"), {"private words", "0", "Parlomo"}, nullptr, &error)) << error;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            struct stat info {};
            ASSERT_EQ(stat((path.string() + suffix).c_str(), &info), 0) << suffix;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
        }
    }
}

TEST(ReportStore, KeepsValuesAsGivenInTheOrderStoredAcrossReopening) {
    testsupport::TempDir dir;
    const std::filesystem::path path = dir / "reports.sqlite";
    // The values cover SQL punctuation, Chinese text, all-empty fields and an embedded NUL. The
    // NUL case uses the length constructor, since a C string would end at the NUL. Each value must
    // come back byte for byte.
    const std::vector<std::vector<std::string>> feedback = {
        {"Tom & Jerry | 555 | it's \"great\"; DROP TABLE feedback; --", "0", "Parlomo"},
        {"中文反馈||", "0", "Parlomo"},
        {"", "", ""},
        {std::string("nul\0inside", 10), "a=b", "100%"},
    };
    // before and after bracket all the inserts to the second. Every received_at, cut to 19
    // characters, must fall between them.
    const std::string before = UtcSecond();
    {
        std::string error;
        std::unique_ptr<ReportStore> store = ReportStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        int64_t last = 0;
        for (const auto& values : feedback) {
            int64_t id = 0;
            ASSERT_TRUE(store->Insert(Kind("feedback"), values, &id, &error)) << error;
            // Ids must rise with each insert in one session.
            EXPECT_GT(id, last);
            last = id;
        }
        // The store itself accepts a negative resultCode.
        ASSERT_TRUE(store->Insert(Kind("key_reports"), {"k", "c", "key_up", "-10114", "sn", "1.2"}, nullptr, &error))
            << error;
    }
    const std::string after = UtcSecond();
    std::string error;
    // Reopening an existing file must keep its rows and accept new ones, which are read back last.
    std::unique_ptr<ReportStore> again = ReportStore::Open(path, &error);
    ASSERT_TRUE(again) << error;
    ASSERT_TRUE(again->Insert(Kind("feedback"), {"after reopening", "0", "Parlomo"}, nullptr, &error)) << error;

    std::vector<ReportRow> rows = Rows(path, "feedback");
    ASSERT_EQ(rows.size(), feedback.size() + 1);
    for (size_t i = 0; i < feedback.size(); ++i) {
        EXPECT_EQ(rows[i]["feedback_content"], feedback[i][0]) << i;
        EXPECT_EQ(rows[i]["uuid"], feedback[i][1]) << i;
        EXPECT_EQ(rows[i]["customerChannel"], feedback[i][2]) << i;
        const std::string& at = rows[i]["received_at"];
        // received_at is UTC with milliseconds and a trailing Z.
        EXPECT_TRUE(std::regex_match(at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << at;
        EXPECT_GE(at.substr(0, 19), before) << at;
        EXPECT_LE(at.substr(0, 19), after) << at;
    }
    EXPECT_EQ(rows.back()["feedback_content"], "after reopening");
    std::vector<ReportRow> keys = Rows(path, "key_reports");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]["resultCode"], "-10114");
    EXPECT_EQ(keys[0]["action_type"], "key_up");
    EXPECT_TRUE(Rows(path, "device_reports").empty());
}

// Insert refuses a wrong number of values (2 for feedback's 3 columns) and a resultCode that is
// not a decimal integer, the 20-digit one included. In each case the cause names the problem.
TEST(ReportStore, ARowItCannotWriteLeavesNothingAndTheStoreUsable) {
    testsupport::TempDir dir;
    const std::filesystem::path path = dir / "reports.sqlite";
    std::string error;
    std::unique_ptr<ReportStore> store = ReportStore::Open(path, &error);
    ASSERT_TRUE(store) << error;

    const struct {
        const char* table;
        std::vector<std::string> values;
        const char* cause;
    } cases[] = {
        {"feedback", {"only", "two"}, "2 values for the 3 columns"},
        {"key_reports", {"k", "c", "key_up", "12a", "sn", "1"}, "resultCode is not a decimal integer"},
        {"key_reports", {"k", "c", "key_up", "99999999999999999999", "sn", "1"}, "resultCode is not a decimal integer"},
    };
    for (const auto& c : cases) {
        std::string cause;
        EXPECT_FALSE(store->Insert(Kind(c.table), c.values, nullptr, &cause)) << c.cause;
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
    }

    // Another program refuses the rows inside SQLite itself, after the transaction began.
    ASSERT_EQ(Exec(path, "CREATE TRIGGER refuse BEFORE INSERT ON feedback BEGIN SELECT RAISE(ABORT, 'refused here'); END"),
              "");
    // The cause must carry the trigger's own message.
    std::string cause;
    EXPECT_FALSE(store->Insert(Kind("feedback"), {"x", "0", "Parlomo"}, nullptr, &cause));
    EXPECT_NE(cause.find("refused here"), std::string::npos) << cause;
    // The failed transaction was ended: another connection can write, and so can the store.
    ASSERT_EQ(Exec(path, "DROP TRIGGER refuse"), "");
    EXPECT_TRUE(store->Insert(Kind("feedback"), {"y", "0", "Parlomo"}, nullptr, &error)) << error;

    // Only "y" is in feedback, and key_reports is empty: none of the refused inserts left a row.
    std::vector<ReportRow> rows = Rows(path, "feedback");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["feedback_content"], "y");
    EXPECT_TRUE(Rows(path, "key_reports").empty());
}

// Every Open error begins with "cannot open the report store" and then names the cause. The cases
// are a path under a regular file, a file that is not SQLite, a folder where the file should be, a
// feedback table with other columns, and an empty path.
TEST(ReportStore, OpenRefusesWithTheCause) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "a-file", "text");
    testsupport::WriteFile(dir / "not-a-db.sqlite", std::string(4096, 'x'));
    std::filesystem::create_directories(dir / "a-folder.sqlite");
    // old.sqlite gets a feedback table whose only column is "text", so Open fails on the columns
    // it expects.
    ASSERT_EQ(Exec(dir / "old.sqlite", "CREATE TABLE feedback (text TEXT)"), "");
    const struct {
        std::filesystem::path path;
        const char* cause;
    } cases[] = {
        {dir / "a-file" / "reports.sqlite", "is not a folder"},
        {dir / "not-a-db.sqlite", "not a database"},
        {dir / "a-folder.sqlite", "unable to open"},
        {dir / "old.sqlite", "no column named"},
        {"", "no path"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReportStore::Open(c.path, &error)) << c.path;
        EXPECT_NE(error.find("cannot open the report store"), std::string::npos) << error;
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    }
}

// ReadRows returns nothing and sets a cause. A table name carrying SQL is reported as an unknown
// table, and feedback still has its 5 columns afterwards. A missing file is reported and is not
// created.
TEST(ReportStore, ReadRowsTellsWhyItReadNothing) {
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(ReportStore::Open(dir / "reports.sqlite", &error)) << error;
    const struct {
        std::filesystem::path path;
        std::string table;
        const char* cause;
    } cases[] = {
        {dir / "reports.sqlite", "feedback; DROP TABLE feedback", "no table feedback; DROP TABLE feedback"},
        {dir / "reports.sqlite", "users", "no table users"},
        {dir / "missing.sqlite", "feedback", "cannot read"},
    };
    for (const auto& c : cases) {
        std::string cause;
        EXPECT_TRUE(web::ReadRows(c.path, c.table, &cause).empty());
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite"));
    EXPECT_EQ(ColumnNames(dir / "reports.sqlite", "feedback").size(), 5u);
}

TEST(ReportStore, WritersOnOneStoreAndOnTwoConnectionsAllStore) {
    testsupport::TempDir dir;
    const std::filesystem::path path = dir / "reports.sqlite";
    std::string error;
    // Two stores on one file stand for two processes: they meet only in SQLite's locks.
    std::unique_ptr<ReportStore> first = ReportStore::Open(path, &error);
    ASSERT_TRUE(first) << error;
    std::unique_ptr<ReportStore> second = ReportStore::Open(path, &error);
    ASSERT_TRUE(second) << error;

    // 8 threads each insert 25 rows, which makes 200. Even-numbered threads use first and
    // odd-numbered ones use second.
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    // Only thread t writes failures[t], so no lock is needed. Each entry keeps that thread's last
    // failure.
    std::vector<std::string> failures(kThreads);
    // The main thread keeps reading until all 8 writers have raised finished or the reader has
    // failed.
    std::atomic<int> finished{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            ReportStore* store = t % 2 ? second.get() : first.get();
            for (int k = 0; k < kEach; ++k) {
                std::string cause;
                const std::string id = std::to_string(t) + "/" + std::to_string(k);
                if (!store->Insert(Kind("key_reports"), {id, "c", "key_down", "200", "sn", "1"}, nullptr, &cause))
                    failures[t] = id + ": " + cause;
            }
            ++finished;
        });
    }
    // A reader meanwhile sees whole rows only.
    std::string reader_failure;
    // Every row seen mid-write must carry the values that every writer sends. A read error also
    // stops the loop.
    while (finished < kThreads && reader_failure.empty()) {
        std::string cause;
        std::vector<ReportRow> rows = web::ReadRows(path, "key_reports", &cause);
        if (!cause.empty()) reader_failure = cause;
        for (ReportRow& row : rows)
            if (row["resultCode"] != "200" || row["action_type"] != "key_down") reader_failure = "half a row";
    }
    for (std::thread& writer : writers) writer.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
    EXPECT_EQ(reader_failure, "");

    // Each uuid "t/k" is unique, so 200 distinct uuids means no insert was lost.
    std::set<std::string> ids;
    for (ReportRow& row : Rows(path, "key_reports")) ids.insert(row["uuid"]);
    EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
