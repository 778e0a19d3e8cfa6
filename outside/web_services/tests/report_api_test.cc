// The report endpoints' checks and replies, storing into a real store in a temporary folder
// (over HTTP in web_server_test.cc).
#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>

#include <memory>

#include "outside/web_services/report_api.h"
#include "tests/support/temp_dir.h"

namespace {

using web::QueryParams;

// The pointer is dereferenced unchecked, so every table name passed here must be one that
// ReportKindOfTable knows.
const web::ReportKind& Kind(std::string_view table) { return *web::ReportKindOfTable(table); }

// A request of each kind with every key and acceptable values.
QueryParams Valid(std::string_view table) {
    // device_reports and key_reports get their six keys. Any other name falls through to the three
    // feedback keys, so a misspelt table name quietly yields a feedback request.
    if (table == "device_reports")
        return {{"uuid", "ak"}, {"customerChannel", "ch"}, {"sn", "ak"}, {"pushChannelId", "ak"}, {"imei", "SN1"},
                {"version", "1.5"}};
    if (table == "key_reports")
        return {{"uuid", "ak"}, {"customerChannel", "ch"}, {"action_type", "key_down"}, {"resultCode", "200"},
                {"imei", "SN1"}, {"version", "1.5"}};
    // feedback_content joins three fields with '|', but the endpoint and the store keep it as one
    // string.
    return {{"feedback_content", "title|phone|content"}, {"uuid", "0"}, {"customerChannel", "Parlomo"}};
}

Json::Value Parse(const std::string& body) {
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(body.data(), body.data() + body.size(), &root, &errors)) << body;
    return root;
}

// With and Without take the map by value and return the changed copy. That lets them nest, as in
// With(Without(...)), without changing the caller's map.
QueryParams With(QueryParams params, const std::string& key, const std::string& value) {
    params[key] = value;
    return params;
}

QueryParams Without(QueryParams params, const std::string& key) {
    params.erase(key);
    return params;
}

// Each test gets a fresh temporary folder and a store opened on reports.sqlite inside it. Rows
// reads the file back by path through ReadRows, not through store_.
class ReportApiTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        store_ = web::ReportStore::Open(db(), &error);
        ASSERT_TRUE(store_) << error;
    }
    std::filesystem::path db() const { return dir_ / "reports.sqlite"; }

    std::vector<web::ReportRow> Rows(std::string_view table) {
        std::string error;
        std::vector<web::ReportRow> rows = web::ReadRows(db(), table, &error);
        EXPECT_EQ(error, "");
        return rows;
    }
    // Sums all three tables, so a refusal that wrote to any table shows up as a nonzero count.
    size_t AllRows() { return Rows("device_reports").size() + Rows("key_reports").size() + Rows("feedback").size(); }

    // dir_ is declared before store_, so the store is destroyed first and the folder is removed
    // after it.
    testsupport::TempDir dir_;
    std::unique_ptr<web::ReportStore> store_;
};

// The uuid mixes '&', '=', '%', spaces and Chinese text to show that values are stored byte for
// byte. Each kind writes to its own empty table, so each log line must name row 1 of that kind's
// table.
TEST_F(ReportApiTest, EachKindIsStoredAsSentAndAnswersRcZero) {
    for (const web::ReportKind& kind : web::ReportKinds()) {
        const QueryParams params = With(Valid(kind.table), "uuid", "app key & 中文 = 100%");
        web::ReportReply reply = web::AnswerReport(kind, params, store_.get());
        EXPECT_EQ(reply.body, R"({"rc":"0"})") << kind.table;
        // The log says what happened, never what was sent.
        EXPECT_EQ(reply.log_line.find("app key"), std::string::npos) << reply.log_line;
        EXPECT_NE(reply.log_line.find("stored as row 1 of " + std::string(kind.table)), std::string::npos)
            << reply.log_line;
        std::vector<web::ReportRow> rows = Rows(kind.table);
        ASSERT_EQ(rows.size(), 1u) << kind.table;
        // Every key that was sent must come back with its value. The row may hold more columns
        // than were sent, such as id and received_at.
        for (const auto& [key, value] : params) EXPECT_EQ(rows[0][key], value) << kind.table << " " << key;
    }
}

TEST_F(ReportApiTest, EmptyValuesAreStoredEmptyAndUnknownKeysIgnored) {
    // The program sends empty values for the settings it lacks.
    QueryParams device;
    // Every declared device column is sent empty, plus a key no column has. Empty values count as
    // present, and the extra key must be accepted but not stored.
    for (const web::ReportColumn& column : Kind("device_reports").columns) device[std::string(column.key)] = "";
    device["extra"] = "ignored";
    EXPECT_EQ(web::AnswerReport(Kind("device_reports"), device, store_.get()).body, R"({"rc":"0"})");
    QueryParams keys = {{"uuid", ""}, {"customerChannel", ""}, {"action_type", "key_up"}, {"resultCode", "10114"},
                        {"imei", ""}, {"version", ""}};
    EXPECT_EQ(web::AnswerReport(Kind("key_reports"), keys, store_.get()).body, R"({"rc":"0"})");
    // "||" is the feedback format with all three of its fields empty.
    EXPECT_EQ(web::AnswerReport(Kind("feedback"), With(Valid("feedback"), "feedback_content", "||"), store_.get()).body,
              R"({"rc":"0"})");

    std::vector<web::ReportRow> stored = Rows("device_reports");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["uuid"], "");
    EXPECT_EQ(stored[0]["version"], "");
    EXPECT_EQ(stored[0].count("extra"), 0u);
    std::vector<web::ReportRow> key_rows = Rows("key_reports");
    ASSERT_EQ(key_rows.size(), 1u);
    EXPECT_EQ(key_rows[0]["resultCode"], "10114");
    EXPECT_EQ(key_rows[0]["imei"], "");
    EXPECT_EQ(Rows("feedback").at(0)["feedback_content"], "||");
}

TEST_F(ReportApiTest, ValuesUpToTheLimitAreStored) {
    const std::string longest(web::kMaxReportValueBytes, 'a');
    std::string chinese;  // 4095 bytes of three-byte characters
    while (chinese.size() + 3 <= web::kMaxReportValueBytes) chinese += "中";
    for (const std::string& value : {longest, chinese}) {
        EXPECT_EQ(web::AnswerReport(Kind("feedback"), With(Valid("feedback"), "feedback_content", value), store_.get()).body,
                  R"({"rc":"0"})");
    }
    // Rows come back in the order they were stored, so rows[0] holds the ASCII value and rows[1]
    // the Chinese one.
    std::vector<web::ReportRow> rows = Rows("feedback");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["feedback_content"], longest);
    EXPECT_EQ(rows[1]["feedback_content"], chinese);
}

// The cases show the codes: 1 for a missing key, 2 for a value that is too long or not UTF-8, 3
// for a value of the wrong form. Each msg names the key.
TEST_F(ReportApiTest, RefusalsAnswerTheirRcAndStoreNothing) {
    // The value is one byte over kMaxReportValueBytes, the shortest length that is refused.
    const std::string too_long(web::kMaxReportValueBytes + 1, 'a');
    // action_type must match key_down or key_up exactly, case included. resultCode refuses a sign
    // '+', spaces, a decimal point, the empty string and a 20-digit number, so the check bounds
    // the size as well as the characters.
    const struct {
        const char* table;
        QueryParams params;
        const char* rc;
        const char* msg;
    } cases[] = {
        {"device_reports", Without(Valid("device_reports"), "pushChannelId"), "1", "missing pushChannelId"},
        {"device_reports", {}, "1", "missing uuid"},
        {"key_reports", Without(Valid("key_reports"), "resultCode"), "1", "missing resultCode"},
        // A missing key is told first, whatever else is wrong.
        {"key_reports", With(Without(Valid("key_reports"), "version"), "action_type", "press"), "1", "missing version"},
        {"feedback", Without(Valid("feedback"), "feedback_content"), "1", "missing feedback_content"},
        {"feedback", Without(Valid("feedback"), "customerChannel"), "1", "missing customerChannel"},
        {"feedback", With(Valid("feedback"), "feedback_content", too_long), "2", "feedback_content is over 4096 bytes"},
        {"device_reports", With(Valid("device_reports"), "version", too_long), "2", "version is over 4096 bytes"},
        {"feedback", With(Valid("feedback"), "feedback_content", "caf\xe9"), "2", "feedback_content is not UTF-8"},
        {"key_reports", With(Valid("key_reports"), "imei", "\xc0\xaf"), "2", "imei is not UTF-8"},
        {"key_reports", With(Valid("key_reports"), "action_type", "key_press"), "3", "action_type must be key_down or key_up"},
        {"key_reports", With(Valid("key_reports"), "action_type", ""), "3", "action_type must be key_down or key_up"},
        {"key_reports", With(Valid("key_reports"), "action_type", "KEY_DOWN"), "3", "action_type must be key_down or key_up"},
        {"key_reports", With(Valid("key_reports"), "resultCode", ""), "3", "resultCode is not a decimal integer"},
        {"key_reports", With(Valid("key_reports"), "resultCode", "12a"), "3", "resultCode is not a decimal integer"},
        {"key_reports", With(Valid("key_reports"), "resultCode", "+5"), "3", "resultCode is not a decimal integer"},
        {"key_reports", With(Valid("key_reports"), "resultCode", "1.5"), "3", "resultCode is not a decimal integer"},
        {"key_reports", With(Valid("key_reports"), "resultCode", " 200"), "3", "resultCode is not a decimal integer"},
        {"key_reports", With(Valid("key_reports"), "resultCode", "99999999999999999999"), "3",
         "resultCode is not a decimal integer"},
    };
    for (const auto& c : cases) {
        web::ReportReply reply = web::AnswerReport(Kind(c.table), c.params, store_.get());
        Json::Value json = Parse(reply.body);
        EXPECT_EQ(json["rc"], c.rc) << c.msg << ": " << reply.body;
        EXPECT_EQ(json["msg"], c.msg) << reply.body;
        // A refusal body holds exactly the rc and msg members, nothing more.
        EXPECT_EQ(json.size(), 2u) << reply.body;
        EXPECT_NE(reply.log_line.find(c.msg), std::string::npos) << reply.log_line;
    }
    // This is checked once, after all the cases: no refused request wrote a row to any table.
    EXPECT_EQ(AllRows(), 0u);
    // Negative result codes are integers too: a failed stop may report one.
    EXPECT_EQ(web::AnswerReport(Kind("key_reports"), With(Valid("key_reports"), "resultCode", "-1"), store_.get()).body,
              R"({"rc":"0"})");
}

// A second connection adds a trigger, so inserts into feedback fail inside SQLite with the message
// "disk full" while the disk itself is untouched.
TEST_F(ReportApiTest, AStoreThatFailsAnswersRcFourAndKeepsNothing) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TRIGGER full BEFORE INSERT ON feedback BEGIN SELECT RAISE(FAIL, 'disk full'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);

    web::ReportReply reply = web::AnswerReport(Kind("feedback"), Valid("feedback"), store_.get());
    Json::Value json = Parse(reply.body);
    // The client sees only rc 4 and "not stored"; the SQLite message goes only to log_line.
    EXPECT_EQ(json["rc"], "4") << reply.body;
    EXPECT_EQ(json["msg"], "not stored") << reply.body;
    // The cause is for the log, not for the client.
    EXPECT_NE(reply.log_line.find("disk full"), std::string::npos) << reply.log_line;
    EXPECT_EQ(AllRows(), 0u);
    // The other tables still take reports.
    EXPECT_EQ(web::AnswerReport(Kind("key_reports"), Valid("key_reports"), store_.get()).body, R"({"rc":"0"})");
    // The key report is stored, because the trigger acts only on feedback.
    EXPECT_EQ(AllRows(), 1u);
}

}  // namespace
