// The speech service client over real loopback connections: what each exchange sends and
// what comes back, a service that stalls, closing while an exchange waits, and a service
// that belongs to another user.
#include "app/recognition/speech_service_client.h"

#include "tests/support/loopback_tcp.h"
#include "tests/support/nobody_child.h"
#include "tests/support/scripted_speech_service.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace parlomo {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedSpeechService;

// A scripted service on a port of its own.
std::unique_ptr<ScriptedSpeechService> PrivateService() {
    auto service = std::make_unique<ScriptedSpeechService>(std::chrono::seconds(5), 100ms, 0);
    EXPECT_TRUE(service->listening());
    return service;
}

// Holds the service's stop script until released (at the latest when it goes away; declare
// it after the service, so that it goes first).
class Latch {
public:
    ~Latch() { Release(); }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

// Runs one exchange and waits for its outcome.
ExchangeOutcome Outcome(const std::function<void(ExchangeDone)>& start) {
    auto promise = std::make_shared<std::promise<ExchangeOutcome>>();
    std::future<ExchangeOutcome> outcome = promise->get_future();
    start([promise](const ExchangeOutcome& o) { promise->set_value(o); });
    EXPECT_EQ(outcome.wait_for(60s), std::future_status::ready);
    return outcome.get();
}

TEST(SpeechServiceClientTest, EachExchangeSendsItsCommand) {
    auto service = PrivateService();
    service->SetStopScript([](const std::string& token, const std::string& code) -> std::optional<std::string> {
        return "reply to " + token + " " + code;
    });
    SpeechServiceClient client("127.0.0.1", std::to_string(service->port()));
    // 2^32 + 5: the command carries the low 32 bits.
    const int64_t wide_token = (int64_t{1} << 32) + 5;
    struct Case {
        const char* name;
        std::function<void(ExchangeDone)> start;
        std::string command;
        std::string reply;
    };
    const Case cases[] = {
        {"start", [&](ExchangeDone d) { client.Start("en_US", d); }, "start|en_US", ""},
        {"stop", [&](ExchangeDone d) { client.Stop(1700000000, "cmn_Hans_CN", d); }, "stop|1700000000|cmn_Hans_CN",
         "reply to 1700000000 cmn_Hans_CN"},
        {"stop, wide token", [&](ExchangeDone d) { client.Stop(wide_token, "en_US", d); }, "stop|5|en_US",
         "reply to 5 en_US"},
        {"stop quick", [&](ExchangeDone d) { client.StopQuick(d); }, "stop_quick", ""},
        {"language", [&](ExchangeDone d) { client.SetLanguage("ko_KR", d); }, "ko_KR", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = service->Commands().size();
        ExchangeOutcome outcome = Outcome(c.start);
        EXPECT_EQ(outcome.status, ExchangeStatus::Answered) << outcome.detail;
        EXPECT_EQ(outcome.reply, c.reply);
        ASSERT_GE(service->WaitForCommand([](const std::string&) { return true; }, before), 0);
        EXPECT_EQ(service->Commands().back(), c.command);
    }
}

TEST(SpeechServiceClientTest, NoServiceIsReported) {
    testsupport::ReservedPort refused;  // bound, never listening: connections are refused
    SpeechServiceClient client("127.0.0.1", std::to_string(refused.port()));
    ExchangeOutcome outcome = Outcome([&](ExchangeDone d) { client.Stop(1, "en_US", d); });
    EXPECT_EQ(outcome.status, ExchangeStatus::NoService);
    EXPECT_NE(outcome.detail.find("can't connect to server"), std::string::npos) << outcome.detail;
}

TEST(SpeechServiceClientTest, AStopWithoutReplyWithinTheLimitHasStalled) {
    auto service = PrivateService();
    Latch latch;
    service->SetStopScript([&latch](const std::string&, const std::string&) -> std::optional<std::string> {
        latch.Wait();
        return std::nullopt;
    });
    SpeechServiceLimits limits;
    limits.stop_reply = 300ms;
    SpeechServiceClient client("127.0.0.1", std::to_string(service->port()), limits);
    ExchangeOutcome outcome = Outcome([&](ExchangeDone d) { client.Stop(7, "en_US", d); });
    EXPECT_EQ(outcome.status, ExchangeStatus::Stalled);
    EXPECT_NE(outcome.detail.find("300 ms"), std::string::npos) << outcome.detail;
    latch.Release();
}

TEST(SpeechServiceClientTest, ClosingInterruptsAWaitingExchange) {
    auto service = PrivateService();
    Latch latch;
    service->SetStopScript([&latch](const std::string&, const std::string&) -> std::optional<std::string> {
        latch.Wait();
        return std::string("too late");
    });
    SpeechServiceLimits limits;
    limits.stop_reply = std::chrono::hours(1);  // only the interruption can end the wait
    auto client = std::make_unique<SpeechServiceClient>("127.0.0.1", std::to_string(service->port()), limits);
    std::atomic<bool> called{false};
    client->Stop(9, "en_US", [&called](const ExchangeOutcome&) { called = true; });
    ASSERT_GE(service->WaitForCommand([](const std::string& c) { return c == "stop|9|en_US"; }), 0);
    client.reset();  // returns only once the exchange has ended
    EXPECT_FALSE(called) << "nobody takes the outcome of a closing client";
    latch.Release();
}

// A listening socket owned by the user nobody, in a child process that became nobody.
class ForeignListener {
public:
    ForeignListener() {
        int ports[2];
        if (pipe(ports) != 0) return;
        child_ = std::make_unique<testsupport::NobodyChild>([&ports] {
            close(ports[0]);
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            int port = 0;
            if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0 &&
                getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
                port = ntohs(address.sin_port);
            (void)!write(ports[1], &port, sizeof port);
            for (;;) pause();
            return 0;
        });
        close(ports[1]);
        if (!child_->started() || read(ports[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        close(ports[0]);
    }
    int port() const { return port_; }

private:
    std::unique_ptr<testsupport::NobodyChild> child_;
    int port_ = 0;
};

TEST(SpeechServiceClientTest, AServiceOfAnotherUserGetsNothing) {
    if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "only root can run a listener as another user";
    ForeignListener foreign;
    ASSERT_NE(foreign.port(), 0);
    SpeechServiceClient client("127.0.0.1", std::to_string(foreign.port()));
    for (bool stop : {false, true}) {
        ExchangeOutcome outcome = Outcome([&](ExchangeDone d) {
            if (stop)
                client.Stop(11, "en_US", d);
            else
                client.Start("en_US", d);
        });
        EXPECT_EQ(outcome.status, ExchangeStatus::ForeignService);
        EXPECT_NE(outcome.detail.find("user 65534"), std::string::npos) << outcome.detail;
    }
}

// A listener of this user on a port of its own that serves one connection as `serve` says.
class OneConnectionListener {
public:
    explicit OneConnectionListener(std::function<void(int fd)> serve) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, serve = std::move(serve)] {
            int connection = accept(fd_, nullptr, nullptr);
            if (connection < 0) return;
            serve(connection);
            close(connection);
        });
    }
    ~OneConnectionListener() {
        if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);  // ends an accept that still waits
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A long result comes in several pieces; the reply is whole only when the service closes.
TEST(SpeechServiceClientTest, AReplyInPiecesIsReadWhole) {
    const std::string first = R"({"token":"12","text":")" + std::string(3000, 'a');
    const std::string second = std::string(3000, 'b') + R"("})";
    auto second_due = std::make_shared<Latch>();
    OneConnectionListener service([&, second_due](int fd) {
        char command[64];
        (void)!recv(fd, command, sizeof command, 0);
        (void)!send(fd, first.data(), first.size(), MSG_NOSIGNAL);
        second_due->Wait();
        (void)!send(fd, second.data(), second.size(), MSG_NOSIGNAL);
    });
    ASSERT_NE(service.port(), 0);
    SpeechServiceClient client("127.0.0.1", std::to_string(service.port()));
    auto promise = std::make_shared<std::promise<ExchangeOutcome>>();
    std::future<ExchangeOutcome> outcome = promise->get_future();
    client.Stop(12, "en_US", [promise](const ExchangeOutcome& o) { promise->set_value(o); });
    // A client that takes the first piece for the reply answers meanwhile; one that reads
    // to the close cannot. (Not a time limit: the reply is checked the same either way.)
    (void)outcome.wait_for(1s);
    second_due->Release();
    ASSERT_EQ(outcome.wait_for(60s), std::future_status::ready);
    ExchangeOutcome got = outcome.get();
    EXPECT_EQ(got.status, ExchangeStatus::Answered);
    EXPECT_EQ(got.reply, first + second);
}

// Refused unread (the service could not tell whose connection it was) or gone: nothing comes
// back, and the outcome says how the connection ended.
TEST(SpeechServiceClientTest, AConnectionClosedUnreadIsAnEmptyAnswerWithItsCause) {
    OneConnectionListener service([](int) {});  // closes at once, reading nothing
    ASSERT_NE(service.port(), 0);
    SpeechServiceClient client("127.0.0.1", std::to_string(service.port()));
    ExchangeOutcome outcome = Outcome([&](ExchangeDone d) { client.Stop(13, "en_US", d); });
    EXPECT_EQ(outcome.status, ExchangeStatus::Answered);
    EXPECT_EQ(outcome.reply, "");
    EXPECT_TRUE(outcome.detail.rfind("the service closed the connection without a reply", 0) == 0) << outcome.detail;
}

}  // namespace
}  // namespace parlomo
