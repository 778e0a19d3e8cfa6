// The web services over real HTTP on loopback, translating with the real Apertium and
// storing reports in a real SQLite file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "outside/web_services/apertium_translator.h"
#include "outside/web_services/language_routes.h"
#include "outside/web_services/tests/web_test_client.h"
#include "outside/web_services/web_server.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/temp_dir.h"

namespace {

using webtest::ParseJson;
using webtest::Post;

// Folder of installed Apertium modes that InstalledModes reads, so the translations these tests
// expect depend on the packages installed there.
constexpr char kModes[] = "/usr/share/apertium/modes";

// A server on a free port with a report store of its own, serving from a thread of its own
// until the object goes.
class RunningServer {
public:
    // Members are built in declaration order: store_dir_ exists before OpenStore uses it, and
    // server_ receives raw pointers to translator_ and store_, which are declared earlier and so
    // are destroyed after the server.
    RunningServer(std::unique_ptr<web::Translator> translator, std::filesystem::path files = {})
        : translator_(std::move(translator)),
          store_(OpenStore(store_dir_ / "reports.sqlite")),
          server_(web::WebSettings{web::TranslationAccount{}, "2be19b75f5313456c5756612c7b16e75", std::move(files)},
                  translator_.get(), store_.get()) {
        std::string error;
        // Port 0 lets the system pick a free port, which port() reads back; a failed bind throws
        // so the test fails at construction.
        if (!server_.Bind(0, &error)) throw std::runtime_error(error);
        // Serve blocks, so it runs on its own thread; the lambda captures this, so the object must
        // stay where it is, which is why the fixture holds it through unique_ptr.
        thread_ = std::thread([this] { server_.Serve(); });
    }
    // Stop comes before join so that Serve returns and the join can finish.
    ~RunningServer() {
        server_.Stop();
        thread_.join();
    }
    int port() const { return server_.port(); }
    const std::filesystem::path& db() const { return store_->path(); }

private:
    // Static because it runs inside the initializer list; a failed open becomes an exception since
    // a constructor cannot return the error.
    static std::unique_ptr<web::ReportStore> OpenStore(const std::filesystem::path& path) {
        std::string error;
        std::unique_ptr<web::ReportStore> store = web::ReportStore::Open(path, &error);
        if (!store) throw std::runtime_error(error);
        return store;
    }

    std::unique_ptr<web::Translator> translator_;
    testsupport::TempDir store_dir_;
    std::unique_ptr<web::ReportStore> store_;
    web::WebServer server_;
    std::thread thread_;
};

// The real translator over the installed modes; program and limit are parameters so
// FailingApertiumTest can put a script and a short limit in their place.
std::unique_ptr<web::Translator> Apertium(const std::string& program = "apertium",
                                          std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return std::make_unique<web::ApertiumTranslator>(program, web::InstalledModes(kModes), limit);
}

class WebServerTest : public testing::Test {
protected:
    // The files folder gets update/version.txt before the server starts; each test gets a new
    // server, port and report store.
    void SetUp() override {
        std::filesystem::create_directories(files_ / "update");
        testsupport::WriteFile(files_ / "update" / "version.txt", "1.2.3\n");
        server_ = std::make_unique<RunningServer>(Apertium(), files_.path());
    }

    // Posts without a body and requires status 200 with a JSON object: refusals from the
    // translation and question endpoints still arrive as 200, with the error inside the JSON.
    Json::Value PostJson(const std::string& path) {
        auto [status, body] = Post(server_->port(), path);
        EXPECT_EQ(status, 200) << path << "\n" << body;
        Json::Value json = ParseJson(body);
        EXPECT_TRUE(json.isObject()) << body;
        return json;
    }

    // Reads rows straight from the SQLite file the server writes; an empty error means the read
    // worked.
    std::vector<web::ReportRow> Rows(std::string_view table) {
        std::string error;
        std::vector<web::ReportRow> rows = web::ReadRows(server_->db(), table, &error);
        EXPECT_EQ(error, "") << table;
        return rows;
    }

    // The single translation of a reply, or what went wrong.
    std::string Dst(const Json::Value& reply) {
        // Anything other than exactly one entry returns a marker text, so a failed EXPECT_EQ shows
        // what went wrong instead of an empty string.
        if (!reply["trans_result"].isArray() || reply["trans_result"].size() != 1) return "no translation";
        return reply["trans_result"][0]["dst"].asString();
    }

    testsupport::TempDir files_;
    std::unique_ptr<RunningServer> server_;
};

TEST_F(WebServerTest, TranslatesASignedRequestDirectlyAndThroughSpanish) {
    Json::Value direct = PostJson(webtest::TranslatePath("The house is big", "en", "spa"));
    EXPECT_EQ(direct["from"], "en");
    EXPECT_EQ(direct["to"], "spa");
    EXPECT_EQ(direct["trans_result"][0]["src"], "The house is big");
    EXPECT_EQ(Dst(direct), "La casa es grande");

    // No package translates English into Portuguese: English to Spanish, then Spanish to Portuguese.
    EXPECT_EQ(Dst(PostJson(webtest::TranslatePath("The house is big", "en", "pt"))), "A casa é grande");
    EXPECT_EQ(Dst(PostJson(webtest::TranslatePath("la casa es grande", "spa", "it"))), "la casa è grande");
    // Asking for the same language on both sides returns the text unchanged.
    EXPECT_EQ(Dst(PostJson(webtest::TranslatePath("hello", "en", "en"))), "hello");
}

// Spaces, &, =, ?, % and non-ASCII letters all have to survive query encoding and signing, so src
// comes back equal to the original.
TEST_F(WebServerTest, SignedTextWithSpacesAmpersandsAndNonAsciiArrivesWhole) {
    Json::Value reply = PostJson(webtest::TranslatePath("Tom & Jerry = friends? 100% sí", "spa", "en"));
    ASSERT_TRUE(reply.isMember("trans_result")) << reply;
    EXPECT_EQ(reply["trans_result"][0]["src"], "Tom & Jerry = friends? 100% sí");
}

// The same request with another q than the one signed.
std::string OtherText(std::string path) {
    // Replaces the 7 characters "q=hello" with "q=hellO" while the signature stays that of
    // "hello". The path must contain "q=hello": otherwise find returns npos and replace throws
    // std::out_of_range.
    return path.replace(path.find("q=hello"), 7, "q=hellO");
}

// The first case uses the right appid with the wrong key (54001), the second an unknown appid with
// the right key (52003), the third an altered text (54001).
TEST_F(WebServerTest, WrongSignaturesAndAccountsGetTheErrorReply) {
    const struct {
        std::string path;
        const char* code;
    } cases[] = {
        {webtest::TranslatePath("hello", "en", "spa", "58272785326917170", "another-key"), "54001"},
        {webtest::TranslatePath("hello", "en", "spa", "12345", "Lr7TbW2qYd4NxE9sKa3P"), "52003"},
        // The signature of "hello" sent with another text.
        {OtherText(webtest::TranslatePath("hello", "en", "spa")), "54001"},
    };
    for (const auto& c : cases) {
        Json::Value reply = PostJson(c.path);
        EXPECT_EQ(reply["error_code"], c.code) << c.path;
        EXPECT_FALSE(reply.isMember("trans_result")) << c.path;
    }
}

// Pairs with no route and unknown codes get 58001 inside a 200 reply.
TEST_F(WebServerTest, APairItCannotTranslateGetsTheErrorReply) {
    for (auto [from, to] : {std::pair{"en", "zh"}, {"jp", "en"}, {"en", "rom"}, {"swe", "en"}, {"en", "klingon"}}) {
        Json::Value reply = PostJson(webtest::TranslatePath("hello", from, to));
        EXPECT_EQ(reply["error_code"], "58001") << from << " -> " << to;
        EXPECT_FALSE(reply.isMember("trans_result"));
    }
}

// A question to open a known site gets rc "0" and the site's URL in semantic[0].pars[0].value, in
// Chinese with "cn" too; anything else gets a non-zero rc string.
TEST_F(WebServerTest, AnswersQuestionsToOpenSitesAndRefusesTheRest) {
    Json::Value open = PostJson(webtest::QuestionPath("open google"));
    EXPECT_EQ(open["rc"], "0");
    EXPECT_EQ(open["semantic"][0]["pars"][0]["value"], "https://www.google.com");
    Json::Value chinese = PostJson(webtest::QuestionPath("打开维基百科", "cn"));
    EXPECT_EQ(chinese["rc"], "0");
    EXPECT_EQ(chinese["semantic"][0]["pars"][0]["value"], "https://www.wikipedia.org");

    for (const char* question : {"what is the weather like", "open calculator", "go to /etc/passwd"}) {
        Json::Value reply = PostJson(webtest::QuestionPath(question));
        EXPECT_TRUE(reply["rc"].isString()) << question;
        EXPECT_NE(reply["rc"], "0") << question;
    }
}

TEST_F(WebServerTest, BadRequestsAreAnsweredWithErrors) {
    // Missing keys, a text over the limit, and a question without its key: error replies.
    EXPECT_EQ(PostJson("/api/trans/vip/translate?q=hello&from=en&to=spa")["error_code"], "54000");
    EXPECT_EQ(PostJson("/api/trans/vip/translate")["error_code"], "54000");
    EXPECT_EQ(PostJson(webtest::TranslatePath(std::string(7000, 'a'), "en", "spa"))["error_code"], "54002");
    // A question request without question gets rc "1", and so does one whose question bytes are
    // not UTF-8.
    EXPECT_EQ(PostJson("/qalu/saapi.json?engineid=2be19b75f5313456c5756612c7b16e75")["rc"], "1");
    EXPECT_EQ(PostJson("/qalu/saapi.json?question=%ff%fe&engineid=2be19b75f5313456c5756612c7b16e75")["rc"], "1");

    // A query longer than any request line the server reads is refused by status.
    auto [huge_status, huge_body] = Post(server_->port(), webtest::TranslatePath(std::string(20000, 'a'), "en", "spa"));
    // Only a 4xx or 5xx status is required here, not an exact code.
    EXPECT_GE(huge_status, 400) << huge_body;
    EXPECT_EQ(Post(server_->port(), "/no/such/endpoint").first, 404);

    // Bytes that are no HTTP at all get a 400 and the connection closed.
    auto garbage = testsupport::TcpExchange(server_->port(), std::string("\x01\x02\xff garbage\r\n\r\n", 15));
    ASSERT_TRUE(garbage.has_value());
    // rfind with position 0 checks that the reply begins with the status line.
    EXPECT_EQ(garbage->rfind("HTTP/1.1 400", 0), 0u) << *garbage;

    // The server still answers after all of that.
    EXPECT_EQ(PostJson(webtest::QuestionPath("open github"))["rc"], "0");
}

TEST_F(WebServerTest, ServesTheFilesFolder) {
    // A plain GET with no Origin is enough for a file under the files folder.
    httplib::Client client("127.0.0.1", server_->port());
    auto file = client.Get("/update/version.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, "1.2.3\n");
    auto missing = client.Get("/update/none.txt");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // Nothing outside the folder is reachable.
    auto outside = testsupport::TcpExchange(server_->port(), "GET /../../../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(outside.has_value());
    EXPECT_EQ(outside->find("root:"), std::string::npos) << *outside;
    EXPECT_EQ(outside->rfind("HTTP/1.1 200", 0), std::string::npos) << *outside;
}

// Any web page the user opens may send requests to 127.0.0.1: those it can make without
// asking the server first are refused, before a report is stored or a text translated.
TEST_F(WebServerTest, RefusesWhatAWebPageCanSendAndServesParlomosRequests) {
    const std::string feedback = "/feedback.json?feedback_content=words&uuid=0&customerChannel=Parlomo";
    const std::string file = "/update/version.txt";
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // Form content type plus X-Parlomo is the pair of headers that counts as the client's own
    // request.
    const Headers parlomo = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Parlomo", "1"}};
    const struct {
        const char* name;
        const char* method;
        std::string path;
        Headers headers;
        int status;
    } cases[] = {
        {"Parlomo's request", "POST", feedback, parlomo, 200},
        {"a form", "POST", feedback, {{"Content-Type", "application/x-www-form-urlencoded"}}, 403},
        {"a text body", "POST", feedback, {{"Content-Type", "text/plain;charset=UTF-8"}}, 403},
        {"a multipart body", "POST", feedback, {{"Content-Type", "multipart/form-data; boundary=b"}}, 403},
        {"an image's get", "GET", feedback, {}, 403},
        {"Parlomo's headers from a page", "POST", feedback,
         {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Parlomo", "1"}, {"Origin", "https://a.example"}},
         403},
        {"the update file", "GET", file, {}, 200},
        {"the update file for a page", "GET", file, {{"Origin", "null"}}, 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [status, body] = webtest::Send(server_->port(), c.method, c.path, c.headers);
        EXPECT_EQ(status, c.status) << body;
        if (c.status == 403) {
            // A refused request gets no JSON rc, which shows it was stopped before the endpoint
            // handled it.
            EXPECT_EQ(body.find("rc"), std::string::npos) << body;
        }
    }
    // Only Parlomo's request was stored.
    std::vector<web::ReportRow> rows = Rows(web::kFeedbackTable);
    // Six requests went to feedback and exactly one row exists.
    EXPECT_EQ(rows.size(), 1u);
}

// 12 clients each send 4 requests, switching between translation and question by the parity of i +
// k. right is atomic and each thread writes only its own slot of wrong, so no lock is needed; a
// slot keeps only its client's last failure.
TEST_F(WebServerTest, ManyClientsAtOnceAllGetTheirOwnAnswer) {
    constexpr int kClients = 12;
    constexpr int kRequestsEach = 4;
    std::atomic<int> right{0};
    std::vector<std::string> wrong(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            for (int k = 0; k < kRequestsEach; ++k) {
                const bool translate = (i + k) % 2 == 0;
                auto [status, body] = Post(server_->port(), translate ? webtest::TranslatePath("good morning", "en", "spa")
                                                                      : webtest::QuestionPath("open youtube"));
                Json::Value reply = ParseJson(body);
                const bool ok = status == 200 && (translate ? Dst(reply) == "buenos días"
                                                            : reply["semantic"][0]["pars"][0]["value"] ==
                                                                  "https://www.youtube.com");
                if (ok)
                    ++right;
                else
                    wrong[i] = std::to_string(status) + " " + body;
            }
        });
    }
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(right, kClients * kRequestsEach);
    for (const std::string& text : wrong) EXPECT_EQ(text, "");
}

TEST_F(WebServerTest, ReportsAndFeedbackArriveIntactAndAreStored) {
    // Characters with a meaning in a query string, together with CJK text, check that encoding and
    // storage round-trip exactly.
    const std::string odd = "Tom & Jerry = 100% + more #1 中文";
    const struct {
        const char* path;
        const char* table;
        std::vector<std::pair<std::string, std::string>> pairs;
    } requests[] = {
        {"/tv-server/informationSubmission",
         "device_reports",
         {{"uuid", odd}, {"customerChannel", "官方"}, {"sn", odd}, {"pushChannelId", odd}, {"imei", "SN 1"}, {"version", "1.5"}}},
        {"/mouseRequestHabitDao.json",
         "key_reports",
         {{"uuid", odd}, {"customerChannel", "ch"}, {"action_type", "key_down"}, {"resultCode", "200"}, {"imei", "SN 1"},
          {"version", "1.5"}}},
        {"/mouseRequestHabitDao.json",
         "key_reports",
         {{"uuid", odd}, {"customerChannel", "ch"}, {"action_type", "key_up"}, {"resultCode", "10114"}, {"imei", ""},
          {"version", ""}}},
        {"/feedback.json", "feedback", {{"feedback_content", "标题|555 1234|" + odd}, {"uuid", "0"}, {"customerChannel", "Parlomo"}}},
    };
    httplib::Client client("127.0.0.1", server_->port());
    // X-Parlomo goes on every request so both GET and POST pass admission; the POSTs carry an
    // empty form body.
    client.set_default_headers({{"X-Parlomo", "1"}});
    size_t sent = 0;
    for (const auto& r : requests) {
        // Alternately GET and POST: both are served.
        const std::string target = std::string(r.path) + "?" + webtest::Query(r.pairs);
        // sent++ % 2 makes the first request a POST, the second a GET, and so on alternately.
        auto reply = sent++ % 2 ? client.Get(target.c_str()) : client.Post(target.c_str(), "", "application/x-www-form-urlencoded");
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, R"({"rc":"0"})") << target;
    }
    // As the program sends them: ASCII as it is, Chinese as lower-case UTF-8 escapes, settings
    // it lacks as empty values.
    EXPECT_EQ(Post(server_->port(), "/feedback.json?feedback_content=Hi|555-1234|%e4%b8%ad%e6%96%87&uuid=0&customerChannel=Parlomo")
                  .second,
              R"({"rc":"0"})");
    // Every key present with an empty value is still accepted.
    EXPECT_EQ(Post(server_->port(), "/tv-server/informationSubmission?uuid=&customerChannel=&sn=&pushChannelId=&imei=&version=")
                  .second,
              R"({"rc":"0"})");

    // Requests are matched to rows by their order within each table, so the test relies on rows
    // coming back in the order they were stored.
    std::map<std::string, std::vector<web::ReportRow>> stored;
    for (const char* table : {"device_reports", "key_reports", "feedback"}) stored[table] = Rows(table);
    std::map<std::string, size_t> next;
    for (const auto& r : requests) {
        const size_t i = next[r.table]++;
        ASSERT_LT(i, stored[r.table].size()) << r.table;
        for (const auto& [key, value] : r.pairs) EXPECT_EQ(stored[r.table][i][key], value) << r.table << " " << key;
    }
    ASSERT_EQ(stored["feedback"].size(), 2u);
    // The second feedback row comes from the escaped post, and its %e4%b8%ad%e6%96%87 is stored as
    // decoded UTF-8.
    EXPECT_EQ(stored["feedback"][1]["feedback_content"], "Hi|555-1234|中文");
    ASSERT_EQ(stored["device_reports"].size(), 2u);
    EXPECT_EQ(stored["device_reports"][1]["uuid"], "");
    EXPECT_EQ(stored["device_reports"][1]["version"], "");
    EXPECT_EQ(stored["key_reports"].size(), 2u);
}

// Missing fields (version in the third case) give rc "1", content that is not UTF-8 or longer than
// 4096 bytes gives "2", and an unknown action_type such as key_hold or a non-numeric resultCode
// gives "3".
TEST_F(WebServerTest, BadReportsAreRefusedWithTheirRcAndNothingIsStored) {
    const struct {
        std::string path;
        const char* rc;
    } cases[] = {
        {"/feedback.json?uuid=0&customerChannel=Parlomo", "1"},
        {"/feedback.json", "1"},
        {"/tv-server/informationSubmission?uuid=a&customerChannel=b&sn=c&pushChannelId=d&imei=e", "1"},
        {"/feedback.json?feedback_content=%ff%fe&uuid=0&customerChannel=Parlomo", "2"},
        {"/feedback.json?" + webtest::Query({{"feedback_content", std::string(4097, 'a')}, {"uuid", "0"},
                                             {"customerChannel", "Parlomo"}}),
         "2"},
        {"/mouseRequestHabitDao.json?uuid=a&customerChannel=b&action_type=key_hold&resultCode=200&imei=e&version=f", "3"},
        {"/mouseRequestHabitDao.json?uuid=a&customerChannel=b&action_type=key_up&resultCode=ten&imei=e&version=f", "3"},
    };
    for (const auto& c : cases) {
        Json::Value reply = PostJson(c.path);
        EXPECT_EQ(reply["rc"], c.rc) << c.path;
        EXPECT_TRUE(reply["msg"].isString() && !reply["msg"].asString().empty()) << reply;
    }
    // The paths are the paths: a dot is not any character.
    EXPECT_EQ(Post(server_->port(), "/feedbackXjson?feedback_content=x&uuid=0&customerChannel=Parlomo").first, 404);
    // No refused request left a row in any table.
    for (const char* table : {"device_reports", "key_reports", "feedback"}) EXPECT_TRUE(Rows(table).empty()) << table;
}

// 8 clients × 25 requests = 200, spread over three endpoints by (i + k) % 3. Every id is unique,
// so 200 rows with 200 distinct ids show that none was lost or stored twice.
TEST_F(WebServerTest, ManyClientsAtOnceAreAllStored) {
    constexpr int kClients = 8;
    constexpr int kRequestsEach = 25;
    std::vector<std::string> wrong(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            for (int k = 0; k < kRequestsEach; ++k) {
                const std::string id = "client " + std::to_string(i) + " request " + std::to_string(k);
                std::string path;
                switch ((i + k) % 3) {
                    case 0:
                        path = "/feedback.json?" + webtest::Query({{"feedback_content", id}, {"uuid", "0"},
                                                                   {"customerChannel", "Parlomo"}});
                        break;
                    case 1:
                        path = "/mouseRequestHabitDao.json?" +
                               webtest::Query({{"uuid", id}, {"customerChannel", "c"}, {"action_type", "key_down"},
                                               {"resultCode", "200"}, {"imei", "i"}, {"version", "v"}});
                        break;
                    default:
                        path = "/tv-server/informationSubmission?" +
                               webtest::Query({{"uuid", id}, {"customerChannel", "c"}, {"sn", id}, {"pushChannelId", id},
                                               {"imei", "i"}, {"version", "v"}});
                }
                auto [status, body] = Post(server_->port(), path);
                if (status != 200 || body != R"({"rc":"0"})") wrong[i] = id + ": " + std::to_string(status) + " " + body;
            }
        });
    }
    for (std::thread& client : clients) client.join();
    for (const std::string& text : wrong) EXPECT_EQ(text, "");

    std::set<std::string> ids;
    size_t rows = 0;
    // The field holding the id differs by table.
    for (const auto& [table, key] : {std::pair{"feedback", "feedback_content"}, {"key_reports", "uuid"}, {"device_reports", "uuid"}}) {
        for (web::ReportRow& row : Rows(table)) {
            ids.insert(row[key]);
            ++rows;
        }
    }
    EXPECT_EQ(rows, static_cast<size_t>(kClients * kRequestsEach));
    EXPECT_EQ(ids.size(), static_cast<size_t>(kClients * kRequestsEach));
}

TEST_F(WebServerTest, ServesTheUpdateCheckFilesWhole) {
    // The program reads the version file of its channel and downloads the installer with the
    // time in the query.
    std::filesystem::create_directories(files_ / "update" / "official");
    std::filesystem::create_directories(files_ / "download");
    testsupport::WriteFile(files_ / "update" / "official" / "update.txt", "2.5\nnotes\n");
    // 3 MiB plus 123 bytes drawn from a generator with the fixed seed 7: the content is
    // repeatable, and NUL and high bytes show up any truncation or text handling.
    std::string installer(3 * 1024 * 1024 + 123, '\0');
    std::mt19937 bytes(7);
    for (char& c : installer) c = static_cast<char>(bytes());
    testsupport::WriteFile(files_ / "download" / "ParlomoGEN.exe", installer);

    httplib::Client client("127.0.0.1", server_->port());
    // The large body needs a read timeout of 60 seconds.
    client.set_read_timeout(60, 0);
    auto version = client.Get("/update/official/update.txt");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
    EXPECT_EQ(version->body, "2.5\nnotes\n");
    // A query after a file path must not stop the file from being served.
    auto download = client.Get("/download/ParlomoGEN.exe?abc=1700000000%20");
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_EQ(download->get_header_value("Content-Length"), std::to_string(installer.size()));
    EXPECT_TRUE(download->body == installer) << download->body.size() << " bytes of " << installer.size();
}

class FailingApertiumTest : public testing::Test {
protected:
    // Writes a shell script into the temporary folder and makes it executable for the owner, so it
    // can be run in place of the apertium program.
    std::string Script(const std::string& name, const std::string& body) {
        std::filesystem::path path = dir_ / name;
        testsupport::WriteFile(path, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }
    testsupport::TempDir dir_;
};

TEST_F(FailingApertiumTest, ASlowOrFailingTranslationGetsItsErrorReply) {
    // The limit is far below the sleep, or far above the failure, so load cannot swap them.
    const struct {
        const char* body;
        std::chrono::milliseconds limit;
        const char* code;
    } cases[] = {
        {"exec sleep 60", std::chrono::milliseconds(500), "52001"},
        {"echo 'Error: broken pair' >&2; exit 1", std::chrono::seconds(60), "52002"},
    };
    for (const auto& c : cases) {
        // Each case gets its own server, store and serving thread, all destroyed at the end of the
        // iteration.
        RunningServer server(Apertium(Script("apertium", c.body), c.limit));
        auto [status, body] = Post(server.port(), webtest::TranslatePath("hello", "en", "spa"));
        EXPECT_EQ(status, 200);
        Json::Value reply = ParseJson(body);
        EXPECT_EQ(reply["error_code"], c.code) << body;
        EXPECT_FALSE(reply.isMember("trans_result"));
    }
}

}  // namespace
