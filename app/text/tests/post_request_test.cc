// PostRequest against real servers on 127.0.0.1: statuses, long replies, the limits, the
// proxy from the environment and HTTPS certificate checks.
#include "app/text/post_request.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/text/tests/foreign_listener.h"
#include "app/text/tests/log_capture.h"
#include "app/text/web_requests.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/scoped_env.h"
#include "app/text/url_encode.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/temp_dir.h"

namespace parlomo {
namespace {

using testing::LogCapture;
using testsupport::LoopbackHttpServer;

// Tests match this as the start of a logged timeout line; the send-stall case expects a reason in
// parentheses right after it.
constexpr char kTimedOutText[] = "服务器通信错误，连接超时";
// Tests append libcurl's numeric code and a space to this prefix; the space keeps a check for code
// 1 from matching a line about code 18.
constexpr char kErrorCodeText[] = "服务器通信错误，错误码";

// Widens each char to one char16_t of the same value, so it serves only the ASCII URLs built in
// these tests; anything non-ASCII goes through UrlEncodeUtf8 first.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// rfind starting at position 0 can only match at the start of the line, so this is a prefix test
// that never scans the rest of a long line.
bool AnyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

// The narrow form is the locale's: UTF-8 here.
class PostRequestTest : public ::testing::Test {
protected:
    // The locale is a precondition: if C.UTF-8 is missing, the test stops here rather than failing
    // later on mismatched narrow text.
    void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    // Restores the C locale so later tests in the same process do not inherit UTF-8.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(PostRequestTest, StatusDecidesAndOnlySuccessAppends) {
    LoopbackHttpServer server;
    auto& routes = server.routes();
    routes.Post("/no-content", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    routes.Post("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello 中文", "text/plain; charset=utf-8");
    });
    routes.Post("/created", [](const httplib::Request&, httplib::Response& res) {
        res.status = 201;
        res.set_content("made", "text/plain");
    });
    routes.Post("/not-found", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such page", "text/plain");
    });
    routes.Post("/error", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("it broke", "text/plain");
    });
    routes.Post("/error-empty", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    // set_redirect answers with a 3xx status and a Location of /ok; the case table expects false
    // and nothing appended.
    routes.Post("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    server.Start();

    struct Case {
        const char* path;
        bool result;
        std::string appended;
    };
    // Only 2xx statuses give true and append the body; a 404 or 500 body is dropped. Each reply
    // starts as "before|" to show that the call appends to what the caller already had rather than
    // replacing it.
    const std::vector<Case> cases = {
        {"/no-content", true, ""},
        {"/ok", true, "hello 中文"},
        {"/created", true, "made"},
        {"/not-found", false, ""},
        {"/error", false, ""},
        {"/error-empty", false, ""},
        {"/moved", false, ""},  // redirects are not followed
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so one case's error lines never count against another.
        LogCapture log;
        std::string reply = "before|";
        EXPECT_EQ(PostRequest(server.Url(c.path), u"", reply), c.result) << c.path;
        EXPECT_EQ(reply, "before|" + c.appended) << c.path;
        EXPECT_TRUE(log.At(google::GLOG_ERROR).empty()) << c.path;  // a status is no failure
    }
}

TEST_F(PostRequestTest, SendsAFormPostWithTheQueryIntact) {
    LoopbackHttpServer server;
    server.routes().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.method + "|" + req.get_header_value("Content-Type") + "|" +
                            req.get_header_value("X-Parlomo") + "|" + req.get_param_value("q") + "|" +
                            req.get_param_value("to") + "|" + req.body,
                        "text/plain; charset=utf-8");
    });
    server.Start();

    std::string reply;
    PostFailure failure = PostFailure::Failed;
    // Only the value of q is encoded, so its space, &, = and # reach the server as data. The
    // server must see q as "a b&to=x#中" and to as "es"; unencoded, the & would start a to of x and
    // the # would cut off the rest.
    const std::u16string url = server.Url("/echo?q=") + UrlEncodeUtf8(u"a b&to=x#中") + u"&to=es";
    // failure starts as Failed, so a success must overwrite it with None.
    ASSERT_TRUE(PostRequest(url, u"", reply, {}, {}, &failure));
    // The echo joins the method, Content-Type, the X-Parlomo header, q, to and the body with |;
    // the empty body still goes as a form POST.
    EXPECT_EQ(reply, "POST|application/x-www-form-urlencoded|1|a b&to=x#中|es|");
    EXPECT_EQ(failure, PostFailure::None) << "a service of this user is used";
    reply.clear();
    // Here the data travels in the body and the query is empty, so both parameter fields come back
    // empty.
    ASSERT_TRUE(PostRequest(server.Url("/echo"), u"body 中", reply));
    EXPECT_EQ(reply, "POST|application/x-www-form-urlencoded|1|||body 中");
}

// Another user's program holds the port: the request fails before a byte of it is sent,
// the caller learns why, and the log names the owner but none of the words in the URL.
TEST_F(PostRequestTest, AServiceOfAnotherUserGetsNothing) {
    // ForeignListener's child drops to another user, which needs root; elsewhere the test is
    // skipped, not failed.
    if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "only root can run a listener as another user";
    webtest::ForeignListener foreign;
    // Port 0 means the child did not start or did not report a bound port.
    ASSERT_NE(foreign.port(), 0);
    // A URL shaped like a translation call whose query holds words that must not appear in the
    // log.
    const std::u16string url =
        Wide("http://127.0.0.1:" + std::to_string(foreign.port()) + "/api/trans/vip/translate?q=") +
        UrlEncodeUtf8(u"private words 中") + u"&from=zh&to=en";

    LogCapture log;
    std::string reply = "before|";
    PostFailure failure = PostFailure::None;
    EXPECT_FALSE(PostRequest(url, u"a body", reply, {}, {}, &failure));
    EXPECT_EQ(failure, PostFailure::ServiceOfAnotherUser);
    EXPECT_EQ(reply, "before|");
    // 0 rather than nullopt: a connection was made and closed with no data, so the refusal came
    // after connecting and before sending.
    EXPECT_EQ(foreign.NextConnectionBytes(), std::optional<std::uint64_t>(0)) << "nothing reached it";
    const auto errors = log.At(google::GLOG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    // The log names the owner by numeric id, and the query's words must not be copied into it.
    EXPECT_NE(errors[0].find("runs as user 65534"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].find("private"), std::string::npos) << errors[0];

    // The windows' asynchronous requests hear the same.
    std::promise<std::pair<bool, PostFailure>> heard;
    {
        // The client lives in its own scope, so it is gone before the listener's second count is
        // read.
        WebRequestClient client;
        client.PostTellingWhy(url, [&heard](bool ok, const std::string&, PostFailure why) {
            heard.set_value({ok, why});
        });
        auto outcome = heard.get_future();
        // The 60-second bound turns a callback that never fires into a failure instead of a hang.
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(outcome.get(), std::make_pair(false, PostFailure::ServiceOfAnotherUser));
    }
    // The asynchronous request opened its own connection, so the listener reports a second count,
    // and it is also zero.
    EXPECT_EQ(foreign.NextConnectionBytes(), std::optional<std::uint64_t>(0));
}

TEST_F(PostRequestTest, ThreadsRequestAtOnce) {
    LoopbackHttpServer server;
    server.routes().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("reply " + req.get_param_value("n"), "text/plain");
    });
    server.Start();

    // Each call has its own handle and connection; when this suite runs alone, these
    // are also the process's first requests, racing to set libcurl up.
    constexpr int kThreads = 8;
    std::vector<std::string> replies(kThreads);
    // vector<char> rather than vector<bool>: each thread writes its own byte, whereas vector<bool>
    // packs bits, so writes to neighbouring entries would race.
    std::vector<char> results(kThreads, false);
    {
        // The jthreads join when this block ends, so every result is written before the checks
        // below.
        std::vector<std::jthread> threads;
        for (int n = 0; n < kThreads; ++n)
            threads.emplace_back([&, n] {
                // Each thread asks with its own n, so a reply crossed between connections shows up
                // as the wrong number.
                results[n] = PostRequest(server.Url("/echo?n=" + std::to_string(n)), u"", replies[n]);
            });
    }
    for (int n = 0; n < kThreads; ++n) {
        EXPECT_TRUE(results[n]) << n;
        EXPECT_EQ(replies[n], "reply " + std::to_string(n));
    }
}

// The loop adds 9 bytes per round (3+2+4) after the leading x and stops once the size passes
// 172029: 1 + 9 × 19115 = 172036 bytes. The chunked route sends that as 57343 + 57343 + 57343 + 7.
TEST_F(PostRequestTest, LongReplyArrivesWholeAcrossReads) {
    // Mixed two-, three- and four-byte characters after one ASCII byte: the reads of a
    // reply this long end inside characters, whatever their size.
    std::string body = "x";
    while (body.size() <= 3 * 57343) body += "中é😀";
    LoopbackHttpServer server;
    server.routes().Post("/whole", [&body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "text/plain; charset=utf-8");
    });
    // Chunks of the length the program's reads once had, each ending inside a character.
    server.routes().Post("/chunked", [&body](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain; charset=utf-8", [&body](size_t offset, httplib::DataSink& sink) {
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            const size_t length = std::min<size_t>(57343, body.size() - offset);
            return sink.write(body.data() + offset, length);
        });
    });
    server.Start();

    for (const char* path : {"/whole", "/chunked"}) {
        std::string reply;
        ASSERT_TRUE(PostRequest(server.Url(path), u"", reply)) << path;
        // The size is compared apart from the content, and the content through EXPECT_TRUE, so a
        // failure reports the length gap without printing two 172 KB strings.
        EXPECT_EQ(reply.size(), body.size()) << path;
        EXPECT_TRUE(reply == body) << path;
    }
}

TEST_F(PostRequestTest, ReplyCutShortIsAFailure) {
    LoopbackHttpServer server;
    server.routes().Post("/cut", [](const httplib::Request&, httplib::Response& res) {
        // Promises 100 bytes, sends 10 and drops the connection.
        res.set_content_provider(100, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
            // The provider writes ten bytes only at offset 0 and then returns false, so the server
            // drops the connection with 90 of the promised 100 bytes unsent.
            if (offset == 0) sink.write("0123456789", 10);
            return offset == 0;
        });
    });
    server.Start();

    LogCapture log;
    std::string reply = "before|";
    EXPECT_FALSE(PostRequest(server.Url("/cut"), u"", reply));
    // The ten bytes that did arrive are not appended: a failure leaves reply as the caller passed
    // it.
    EXPECT_EQ(reply, "before|");
    // 18 is libcurl's CURLE_PARTIAL_FILE, the code for a body shorter than its Content-Length.
    EXPECT_TRUE(AnyStartsWith(log.At(google::GLOG_ERROR), std::string(kErrorCodeText) + "18 "));
}

TEST_F(PostRequestTest, ReplyLongerThanTheLimitIsRefused) {
    const size_t limit = PostRequestLimits().max_reply_bytes;
    // Pins the default at 1 MiB (1048576 bytes), so a change to the default fails here before the
    // boundary loop runs.
    ASSERT_EQ(limit, size_t{1} << 20);
    LoopbackHttpServer server;
    server.routes().Post("/sized", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.get_param_value("bytes")), 'a'), "text/plain");
    });
    server.Start();

    // Both sides of the boundary: exactly the limit is accepted, one byte more is refused.
    for (size_t bytes : {limit, limit + 1}) {
        SCOPED_TRACE(bytes);
        LogCapture log;
        std::string reply = "before|";
        const bool ok = PostRequest(server.Url("/sized?bytes=" + std::to_string(bytes)), u"", reply);
        EXPECT_EQ(ok, bytes <= limit);
        // 7 is the length of "before|": for 1048576 bytes the reply grows to 1048583, for 1048577
        // it stays at 7.
        EXPECT_EQ(reply.size(), ok ? 7 + bytes : 7);
        // 23 is libcurl's CURLE_WRITE_ERROR; the logged line also gives the reason, and it appears
        // only when the call failed.
        EXPECT_EQ(AnyStartsWith(log.At(google::GLOG_ERROR), std::string(kErrorCodeText) + "23 (the reply is longer"),
                  !ok);
    }
}

TEST_F(PostRequestTest, ADrippingReplyEndsAtTheWholeExchangeLimit) {
    // A byte every 200 ms never trips the reply-silence limit.
    LoopbackHttpServer server;
    server.routes().Post("/drip", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 100) {
                sink.done();
                return true;
            }
            // 100 one-byte chunks at 200 ms each would take about 20 s; the 1.5 s whole-exchange
            // limit ends the request after roughly seven bytes, and none of them reach reply.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return sink.write("a", 1);  // fails once the client has gone
        });
    });
    server.Start();

    PostRequestLimits limits;
    // Only this limit is lowered; the bytes keep coming every 200 ms, so a silence limit would not
    // end the request.
    limits.whole_exchange = std::chrono::milliseconds(1500);
    LogCapture log;
    std::string reply = "before|";
    EXPECT_FALSE(PostRequest(server.Url("/drip"), u"", reply, limits));
    EXPECT_EQ(reply, "before|");
    EXPECT_TRUE(AnyStartsWith(log.At(google::GLOG_ERROR), kTimedOutText));
}

TEST_F(PostRequestTest, SilentServerTimesOut) {
    LoopbackHttpServer server;
    std::promise<void> release;  // destroyed before the server: a failed test frees the handler too
    std::shared_future<void> released = release.get_future().share();
    server.routes().Post("/silent", [released](const httplib::Request&, httplib::Response& res) {
        // Waits at most 60 s, so the handler returns even if the test stops before set_value.
        released.wait_for(std::chrono::seconds(60));
        res.set_content("too late", "text/plain");
    });
    server.Start();

    PostRequestLimits limits;
    // One second of silence ends the request long before the handler's wait would end.
    limits.reply_silence = std::chrono::seconds(1);
    LogCapture log;
    std::string reply = "before|";
    EXPECT_FALSE(PostRequest(server.Url("/silent"), u"", reply, limits));
    // Released only after PostRequest has returned, so "too late" could not have arrived in time.
    release.set_value();
    EXPECT_EQ(reply, "before|");
    EXPECT_TRUE(AnyStartsWith(log.At(google::GLOG_ERROR), kTimedOutText));
}

TEST_F(PostRequestTest, AStopRequestEndsAWaitingRequest) {
    LoopbackHttpServer server;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> arrived;
    server.routes().Post("/slow", [released, &arrived](const httplib::Request&, httplib::Response& res) {
        // Signals that the request reached the server, so the stop below hits a request waiting
        // for its reply, not one still connecting.
        arrived.set_value();
        released.wait_for(std::chrono::seconds(60));
        res.set_content("too late", "text/plain");
    });
    server.Start();

    PostRequestLimits limits;
    limits.reply_silence = std::chrono::seconds(3600);  // only the stop request can end it
    std::stop_source stop;
    std::string reply;
    // reply is shared by reference with the async task and is read only after get() has waited for
    // it.
    auto request = std::async(std::launch::async, [&] { return PostRequest(server.Url("/slow"), u"", reply, limits, stop.get_token()); });
    arrived.get_future().wait();
    // With a reply-silence limit of an hour, only this stop can end the request within the test.
    stop.request_stop();
    EXPECT_FALSE(request.get());
    EXPECT_EQ(reply, "");
    // Frees the handler so the server can shut down without waiting out its 60 s.
    release.set_value();
}

// A listening socket on 127.0.0.1 that never accepts: the kernel completes connections
// and takes data into its buffers until they are full, then the sender stands still.
class UnreadListener {
public:
    // With a `backlog` of 0 the queue is full after one connection, and the kernel
    // ignores the handshakes that follow.
    explicit UnreadListener(int backlog = 4) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port 0 in the address lets the kernel choose a free port, and getsockname reads back
        // which one. Any failed step returns early and leaves port_ at -1, which the tests assert
        // against.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, backlog) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~UnreadListener() {
        // Closing the listening socket also drops the connections still queued on it.
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = -1;
};

TEST_F(PostRequestTest, BodyThatStandsStillTimesOut) {
    UnreadListener listener;
    ASSERT_GT(listener.port(), 0);
    PostRequestLimits limits;
    limits.send_stall = std::chrono::milliseconds(300);
    limits.reply_silence = std::chrono::seconds(120);  // only the send limit can end it in time
    // Far more than the socket buffers of both ends hold.
    const std::u16string body(64 << 20, u'a');

    LogCapture log;
    std::string reply;
    // The body is 64 << 20 = 67,108,864 units of 'a'. With the listener never reading, the send
    // stops once both ends' buffers fill, and the 300 ms send_stall limit then ends the request.
    EXPECT_FALSE(PostRequest(Wide("http://127.0.0.1:" + std::to_string(listener.port()) + "/"), body, reply,
                             limits));
    EXPECT_TRUE(AnyStartsWith(log.At(google::GLOG_ERROR),
                              std::string(kTimedOutText) + " (the request stood still while being sent)"));
}

TEST_F(PostRequestTest, ConnectionNotTakenTimesOut) {
    UnreadListener listener(0);
    ASSERT_GT(listener.port(), 0);
    // This connection fills the backlog of 0, so the request's handshake is ignored and its
    // connect waits until the 300 ms limit.
    const int queued = testsupport::ConnectLoopback(listener.port());
    ASSERT_GE(queued, 0);
    PostRequestLimits limits;
    limits.connect = std::chrono::milliseconds(300);
    limits.reply_silence = std::chrono::seconds(120);  // only the connect limit can end it in time

    LogCapture log;
    std::string reply;
    EXPECT_FALSE(PostRequest(Wide("http://127.0.0.1:" + std::to_string(listener.port()) + "/"), u"", reply, limits));
    // Closed only after PostRequest has returned, so the queue stayed full for the whole attempt.
    close(queued);
    const auto errors = log.At(google::GLOG_ERROR);
    // Exactly one error line: the timeout is logged once, not once per check that saw it.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(AnyStartsWith(errors, kTimedOutText));
    // libcurl's own words tell the connect limit from the reply-silence one. It words the
    // connect limit two ways, by whichever of its checks sees the time run out first.
    EXPECT_TRUE(errors[0].find("Failed to connect") != std::string::npos ||
                errors[0].find("Connection timeout after") != std::string::npos)
        << errors[0];
}

TEST_F(PostRequestTest, FailuresAreLoggedWithLibcurlsCode) {
    // A port held with no listener, so a connect to it is refused at once.
    testsupport::ReservedPort refused;
    struct Case {
        std::string url;
        int code;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(refused.port()) + "/", 7},  // CURLE_COULDNT_CONNECT
        {"ftp://127.0.0.1:" + std::to_string(refused.port()) + "/", 1},   // CURLE_UNSUPPORTED_PROTOCOL
        {"file:///etc/hostname", 1},
        {"http://[::1/", 3},  // CURLE_URL_MALFORMAT
    };
    for (const auto& c : cases) {
        LogCapture log;
        std::string reply = "before|";
        EXPECT_FALSE(PostRequest(Wide(c.url), u"", reply)) << c.url;
        EXPECT_EQ(reply, "before|") << c.url;
        EXPECT_TRUE(AnyStartsWith(log.At(google::GLOG_ERROR), kErrorCodeText + std::to_string(c.code) + " "))
            << c.url;
    }
}

TEST_F(PostRequestTest, ProxyComesFromTheEnvironment) {
    LoopbackHttpServer proxy;
    std::string target;
    // ".*" matches any path. A request sent through a proxy carries the absolute URL as its
    // target, and the route records that target.
    proxy.routes().Post(".*", [&target](const httplib::Request& req, httplib::Response& res) {
        target = req.target;
        res.set_content("via proxy", "text/plain");
    });
    proxy.Start();

    // The request names a port nobody listens on: only the proxy can answer it.
    testsupport::ReservedPort nobody;
    const std::string url = "http://127.0.0.1:" + std::to_string(nobody.port()) + "/path?q=1";
    testsupport::ScopedEnv no_proxy("no_proxy", std::nullopt), no_proxy_upper("NO_PROXY", std::nullopt);
    testsupport::ScopedEnv http_proxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
    std::string reply;
    ASSERT_TRUE(PostRequest(Wide(url), u"", reply));
    EXPECT_EQ(reply, "via proxy");
    // A target equal to the full URL shows that the request reached the proxy in absolute form and
    // not as a plain path on the proxy.
    EXPECT_EQ(target, url);
}

// Throw-away certificates made with the openssl command line.
class PostRequestHttpsTest : public PostRequestTest {
protected:
    // The folder and both certificates are made once and shared by every case in the suite;
    // TearDownTestSuite deletes the folder.
    static void SetUpTestSuite() {
        folder_ = new testsupport::TempDir();
        MakeCertificate("local", "IP:127.0.0.1");
        MakeCertificate("other", "IP:127.0.0.2");
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Valid only while folder_ is set, between the suite's setup and teardown; the case table
    // below calls it inside the test body.
    static std::string Path(const std::string& name) { return (*folder_ / name).string(); }

private:
    static void MakeCertificate(const std::string& name, const std::string& alt_name) {
        int status = -1;
        testsupport::RunAndCapture({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                    "/CN=parlomo test", "-addext", "subjectAltName=" + alt_name, "-keyout",
                                    Path(name + "-key.pem"), "-out", Path(name + "-cert.pem")},
                                   &status);
        // An ASSERT in a void helper returns only from this helper: the failure is recorded and
        // SetUpTestSuite still tries the second certificate.
        ASSERT_EQ(status, 0) << "openssl could not make a certificate";
    }
    static testsupport::TempDir* folder_;
};
testsupport::TempDir* PostRequestHttpsTest::folder_ = nullptr;

TEST_F(PostRequestHttpsTest, CertificateDecides) {
    struct Case {
        const char* name;
        std::string certificate;  // the server's
        std::string trusted;      // what the request trusts; empty: the system's certificates
        bool result;
    };
    const std::vector<Case> cases = {
        {"self-signed, not trusted", "local", "", false},
        {"trusted, for this address", "local", Path("local-cert.pem"), true},
        {"trusted, for another address", "other", Path("other-cert.pem"), false},
    };
    for (const auto& c : cases) {
        // A new server for each case, since the certificate it presents differs from case to case.
        LoopbackHttpServer server(Path(c.certificate + "-cert.pem"), Path(c.certificate + "-key.pem"));
        server.routes().Post("/secure", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secret", "text/plain");
        });
        server.Start();
        PostRequestLimits limits;
        limits.trusted_certificates = c.trusted;
        LogCapture log;
        std::string reply;
        EXPECT_EQ(PostRequest(server.Url("/secure"), u"", reply, limits), c.result) << c.name;
        EXPECT_EQ(reply, c.result ? "secret" : "") << c.name;
        // Only failing cases check the log; a trusted certificate for the right address logs no
        // error.
        if (!c.result) {
            // CURLE_PEER_FAILED_VERIFICATION
            EXPECT_TRUE(AnyStartsWith(log.At(google::GLOG_ERROR), std::string(kErrorCodeText) + "60 ")) << c.name;
        }
    }
}

}  // namespace
}  // namespace parlomo
