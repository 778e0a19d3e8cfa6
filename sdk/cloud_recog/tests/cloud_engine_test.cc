// The cloud engine plug-in through the public API: kwo_init with cloudUrl at a loopback
// server, kwo_asr sessions of "asr.cloud.*" keys, and what reaches the server and comes back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/cloud_recog/tests/raw_http_server.h"
#include "sdk/common/config_map.h"
#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_sys.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using cloudtest::RawHttpServer;
using testsupport::LoopbackHttpServer;

// Returns the MD5 digest of `text` as lowercase hex, two characters per digest byte, so 32
// characters in all. The test compares this against the x-session-key header, which must equal the
// digest of the request date followed by the developer key.
std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    // Three bytes hold two hex digits plus the terminating NUL that snprintf always writes, so
    // each "%02x" fits exactly.
    char hex[3];
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

// Builds a service reply in XML with ResultCount equal to texts.size(). Scores count down from 90
// in list order: the first text gets 90, the second 89, and so on. Token, context and texts go in
// unescaped. A Context element appears only for a non-empty context.
std::string Reply(const std::string& code, const std::vector<std::string>& texts,
                  const std::string& token = "tok-1", const std::string& context = "") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><ResCode>" + code +
                      "</ResCode><ResultToken>" + token + "</ResultToken>";
    if (!context.empty()) xml += "<Context>" + context + "</Context>";
    xml += "<ResultCount>" + std::to_string(texts.size()) + "</ResultCount>";
    int score = 90;
    for (const std::string& text : texts) {
        xml += "<Result><Text>" + text + "</Text><Score>" + std::to_string(score--) +
               "</Score></Result>";
    }
    return xml + "</Response>";
}

// Builds a complete HTTP/1.1 response for RawHttpServer. The Content-Length header states
// `claimed_length`, not body.size(), so a row can announce more bytes than it sends (a body cut
// short) or far more than any reply may hold.
std::string RawReply(const std::string& status_line, const std::string& body,
                     size_t claimed_length) {
    return "HTTP/1.1 " + status_line + "\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(claimed_length) + "\r\nConnection: close\r\n\r\n" + body;
}

// What the service stand-in of one test saw.
struct SeenRequest {
    // The request path, such as "/recognise" or "/ConfirmResult", used to tell recognition
    // requests from confirmations.
    std::string path;
    // Kept as a multimap copied from the request, so a repeated header keeps every value; Header
    // returns only the first one it meets.
    std::multimap<std::string, std::string> headers;
    std::string body;
    // Case-insensitive lookup that returns an empty string when the header is absent. Tests
    // therefore check for a missing header, such as Expect, by comparing with "".
    std::string Header(const std::string& name) const {
        for (const auto& [key, value] : headers) {
            if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
        }
        return {};
    }
    // Parses the x-task-config header with the SDK's own config parser. A request without that
    // header yields whatever the parser makes of an empty string, which is how confirmations are
    // checked to carry no task config.
    kwo::ConfigMap TaskConfig() const {
        kwo::ConfigMap map;
        kwo::ParseConfig(Header("x-task-config").c_str(), &map);
        return map;
    }
};

// A cloud service stand-in answering /recognise and /ConfirmResult with scripted replies;
// the last reply of the script repeats.
class ScriptedService {
public:
    // Answers each request by what `answer` makes of it.
    using Answer = std::function<std::pair<int, std::string>(const SeenRequest&)>;
    // Delegates with an empty script, so replies come only from `answer` and the script is never
    // read.
    explicit ScriptedService(Answer answer) : ScriptedService(std::deque<std::pair<int, std::string>>{}, answer) {}

    // With no `answer`, each request takes the reply at the front of the script. Fixed-reply tests
    // use this form.
    explicit ScriptedService(std::deque<std::pair<int, std::string>> replies, Answer answer = nullptr)
        : replies_(std::move(replies)) {
        // Runs on the server's threads. It records the request before answering, so seen() already
        // includes a request whose reply is still being made. The mutex is held across `answer`,
        // so an answer that sleeps also blocks seen() and other requests for that long.
        auto handler = [this, answer](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back({request.path, {request.headers.begin(), request.headers.end()},
                             request.body});
            // An `answer` function takes precedence over the script. Otherwise the reply is the
            // script's front entry.
            auto [status, body] = answer ? answer(seen_.back()) : replies_.front();
            // The front entry is popped only while another one follows, so the last reply keeps
            // answering every later request.
            if (!answer && replies_.size() > 1) replies_.pop_front();
            response.status = status;
            response.set_content(body, "text/xml");
        };
        server_.routes().Post("/recognise", handler);
        server_.routes().Post("/ConfirmResult", handler);
        // Raises the accepted body size to 4 MiB (1 << 22 bytes). This leaves room for the largest
        // grammar case: 3200 bytes of audio plus 65536 bytes of text.
        server_.routes().set_payload_max_length(1 << 22);
        // Started only after both routes and the size limit are set, so no request can arrive
        // before the handler exists.
        server_.Start();
    }
    // The base URL given to the SDK as cloudUrl. The SDK appends the paths itself.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    // Returns a copy taken under the lock, so callers can hold on to it while the server goes on
    // recording requests.
    std::vector<SeenRequest> seen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    // Replaces the whole script with this one reply, which then repeats for every later request
    // until the next call.
    void Then(int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_ = {{status, body}};
    }

private:
    // Mutable so that the const seen() can lock it.
    mutable std::mutex mutex_;
    std::deque<std::pair<int, std::string>> replies_;
    std::vector<SeenRequest> seen_;
    // Declared last, so it is destroyed first, before the mutex and vectors that its handler uses.
    LoopbackHttpServer server_;
};

// `count` bytes all equal to `fill`. The default 7 is arbitrary content, and any count is whole
// audio in 8-bit formats.
std::string Bytes(size_t count, char fill = 7) { return std::string(count, fill); }

// `pattern` repeated `times`, as 16-bit samples or as single bytes.
std::string Samples(const std::vector<int16_t>& pattern, size_t times) {
    // Each int16 value is appended as its two in-memory bytes, in host byte order. For example, a
    // 5-sample pattern repeated 640 times gives 3200 samples, or 6400 bytes.
    std::string out;
    for (size_t i = 0; i < times; ++i) {
        out.append(reinterpret_cast<const char*>(pattern.data()), pattern.size() * 2);
    }
    return out;
}
// Appends the byte pattern `times` times. Five codes repeated 640 times give 3200 bytes, one per
// sample, to match the 3200 samples that Samples builds.
std::string Codes(const std::vector<uint8_t>& pattern, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out.append(pattern.begin(), pattern.end());
    return out;
}

// Starts and stops the whole SDK around each test. It remembers open sessions so that teardown can
// stop them even after an ASSERT has ended a test early.
class CloudEngineTest : public ::testing::Test {
protected:
    // Releases the SDK even when a test returns early through a failed ASSERT.
    void TearDown() override { StopSdk(); }

    // Points the SDK at `base_url` and keeps its auth files and log in the test's temporary
    // folder, with the trailing slash. Log() reads kwo_sdk.log from that folder. Loops that need a
    // new server per case call this again after StopSdk.
    void StartSdk(const std::string& base_url) {
        const std::string folder = dir_.path().string() + "/";
        const std::string config = "appKey=ak-1,developerKey=dk-1,cloudUrl=" + base_url +
                                   ",authpath=" + folder + ",logfilepath=" + folder +
                                   ",loglevel=5";
        ASSERT_EQ(kwo_init(config.c_str()), 0);
        ASSERT_EQ(kwo_asr_init(""), 0);
        // Set only after both inits succeed, so StopSdk never releases an SDK that failed to
        // start.
        started_ = true;
    }
    // Idempotent through started_. It stops any sessions still tracked, then releases the ASR
    // module before the SDK itself. That lets loops restart the SDK against a new URL for each
    // case.
    void StopSdk() {
        if (!started_) return;
        for (int id : sessions_) kwo_asr_session_stop(id);
        sessions_.clear();
        EXPECT_EQ(kwo_asr_release(), 0);
        EXPECT_EQ(kwo_release(), 0);
        started_ = false;
    }
    // The session's id, or -1 with the code in last_code_.
    int Session(const std::string& config) {
        // The id stays -1 if start fails. last_code_ keeps the start code, so tables can compare
        // it with the expected code.
        int id = -1;
        last_code_ = kwo_asr_session_start(config.c_str(), &id);
        if (last_code_ != 0) return -1;
        // Only sessions that started are tracked, so StopSdk stops exactly those.
        sessions_.push_back(id);
        return id;
    }
    int Stop(int id) {
        // Untracks the id before stopping it, so StopSdk will not stop the same session a second
        // time.
        sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), id), sessions_.end());
        return kwo_asr_session_stop(id);
    }
    // One recognition; the candidates' texts in `texts`.
    int Recog(int id, const std::string& audio, const std::string& config = "",
              const char* grammar = nullptr, std::vector<std::string>* texts = nullptr) {
        // Zero-initialised so that count is 0 if the call fills nothing, and the copy loop and
        // free then do nothing.
        AsrRecogResult result{nullptr, 0};
        // Empty audio is passed as nullptr with length 0. In real-time sessions that call is the
        // fetch that ends the utterance and returns its result. An empty config string is passed
        // as nullptr too.
        int rc = kwo_asr_recog(id, audio.empty() ? nullptr : audio.data(),
                               static_cast<uint32_t>(audio.size()),
                               config.empty() ? nullptr : config.c_str(), grammar, &result);
        // Texts are copied out before the result is freed. That is also why callers see an empty
        // vector when the call returns no items.
        if (texts != nullptr) {
            texts->clear();
            for (uint32_t i = 0; i < result.count; ++i) texts->push_back(result.items[i].text);
        }
        kwo_asr_free_recog_result(&result);
        return rc;
    }
    // The SDK writes its log here because logfilepath points at the temp folder.
    std::string Log() const { return testsupport::ReadFile(dir_ / "kwo_sdk.log"); }

    // One folder per test, so each test's log, auth files and usage record start empty.
    testsupport::TempDir dir_;
    bool started_ = false;
    // The code of the last session start, which is meaningful only right after Session.
    int last_code_ = 0;
    // Open session ids that StopSdk must stop. Stop removes its id from this list.
    std::vector<int> sessions_;
};

// candnum=2 cuts the reply's three candidates to the first two, in reply order. The single request
// must carry the audio untouched, signed headers and a task config without the session-only keys.
TEST_F(CloudEngineTest, OneShotRequestCarriesAudioSignedHeadersAndTaskConfig) {
    ScriptedService service({{200, Reply("Success", {"hello world", "hollow word", "hallo"},
                                         "tok-9")}});
    StartSdk(service.Url());
    const int id = Session("capkey=asr.cloud.freetalk,vadSwitch=no,candnum=2,domain=news");
    ASSERT_GE(id, 0);
    // 6400 bytes is 0.2 s at pcm16k16bit (16000 samples × 2 bytes = 32000 bytes per second).
    const std::string audio = Bytes(6400);
    std::vector<std::string> texts;
    ASSERT_EQ(Recog(id, audio, "", nullptr, &texts), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"hello world", "hollow word"}));

    auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    const SeenRequest& request = seen[0];
    EXPECT_EQ(request.path, "/recognise");
    EXPECT_EQ(request.body, audio);
    EXPECT_EQ(request.Header("x-app-key"), "ak-1");
    EXPECT_EQ(request.Header("x-call-type"), "0");
    const std::string date = request.Header("x-request-date");
    // Only the length of the date header is checked: 19 characters. The exact text is then used to
    // recompute the session key.
    EXPECT_EQ(date.size(), 19u) << date;
    // The session key must be the MD5 of the date string followed by the developer key given in
    // StartSdk ("dk-1").
    EXPECT_EQ(request.Header("x-session-key"), Md5Hex(date + "dk-1"));
    EXPECT_NE(request.Header("x-udid").find(':'), std::string::npos);

    kwo::ConfigMap task = request.TaskConfig();
    // A one-shot request is a single, final piece, and it carries index -1.
    EXPECT_EQ(task["index"], "-1");
    // The session set no audioformat, so this is the default that reaches the service.
    EXPECT_EQ(task["audioformat"], "pcm16k16bit");
    EXPECT_EQ(task["capkey"], "asr.cloud.freetalk");
    EXPECT_EQ(task["domain"], "news");
    EXPECT_EQ(task["candnum"], "2");
    const std::string identify = task["identify"];
    // The identify value must end with the process id followed by the session id, written as
    // decimal digits. The size check first makes sure the suffix comparison is meaningful.
    const std::string tail = std::to_string(getpid()) + std::to_string(id);
    ASSERT_GT(identify.size(), tail.size());
    EXPECT_EQ(identify.substr(identify.size() - tail.size()), tail);
    // Session keys that steer the engine locally must not reach the service's task config.
    for (const char* gone : {"encode", "enclevel", "maxseconds", "isfile", "requesturl",
                             "sessionid", "grammartype", "grammarid", "needcontent"}) {
        EXPECT_EQ(task.count(gone), 0u) << gone;
    }

    const std::string log = Log();
    // The engine logs entering and leaving the recognition call, plus an access-time record.
    EXPECT_NE(log.find("[kwo_asr_cloud][KwoAsrRecog]Enter"), std::string::npos);
    EXPECT_NE(log.find("[kwo_asr_cloud][KwoAsrRecog]Leave"), std::string::npos);
    EXPECT_NE(log.find("ACCESS_TIME:{\"tkn\":"), std::string::npos);
}

// RawHttpServer keeps each raw request text, so the header order on the wire can be read. Here its
// flag is false, so it answers with the reply.
TEST_F(CloudEngineTest, HeaderLinesComeInTheServicesOrder) {
    const std::string body = Reply("Success", {"ok"});
    RawHttpServer server(RawReply("200 OK", body, body.size()), false);
    StartSdk("http://127.0.0.1:" + std::to_string(server.port()));
    const int id = Session("capkey=asr.cloud.freetalk,vadSwitch=no,calltype=1");
    ASSERT_GE(id, 0);
    ASSERT_EQ(Recog(id, Bytes(3200)), 0);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    std::vector<std::string> names;
    std::istringstream lines(requests[0]);
    // getline splits at "\n" and keeps the "\r", so the header block ends at the line that is just
    // "\r". Body bytes are never read.
    for (std::string line; std::getline(lines, line) && line != "\r";) {
        // Collects the names of "x-" headers in the order they appear. The expected list fixes
        // that order exactly.
        if (line.rfind("x-", 0) == 0) names.push_back(line.substr(0, line.find(':')));
        if (line.rfind("x-call-type", 0) == 0) {
            // The header must be written with no space after the colon and with the session's
            // calltype value.
            EXPECT_EQ(line, "x-call-type:1\r");
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"x-task-config", "x-app-key", "x-udid",
                                               "x-sdk-version", "x-tid", "x-eid", "x-userid",
                                               "x-call-type", "x-request-date",
                                               "x-session-key"}));
}

// The server URL is never contacted, since no audio is sent: only the session start codes are
// checked.
TEST_F(CloudEngineTest, SessionStartChecksModeAndRealTime) {
    StartSdk("http://127.0.0.1:1");
    struct Case {
        const char* config;
        int code;
    };
    // As the table shows, the grammar capkey rejects both real-time modes with 22, dialog accepts
    // "yes" but not "rt", an unknown capkey gives 22, and bad values for encode, enclevel or
    // grammartype give 3.
    const Case cases[] = {
        {"capkey=asr.cloud.freetalk", 0},
        {"capkey=asr.cloud.freetalk,realtime=rt", 0},
        {"capkey=asr.cloud.grammar", 0},
        {"capkey=asr.cloud.grammar,realtime=yes", 22},
        {"capkey=asr.cloud.grammar,realtime=rt", 22},
        {"capkey=asr.cloud.dialog,realtime=yes", 0},
        {"capkey=asr.cloud.dialog,realtime=rt", 22},
        {"capkey=asr.cloud.weather", 22},
        {"capkey=asr.cloud.freetalk,encode=mp3", 3},
        {"capkey=asr.cloud.freetalk,enclevel=11", 3},
        {"capkey=asr.cloud.freetalk,grammartype=abnf", 3},
    };
    // A failed start returns -1, so only sessions that started are stopped.
    for (const Case& c : cases) {
        const int id = Session(c.config);
        EXPECT_EQ(last_code_, c.code) << c.config;
        if (id >= 0) {
            EXPECT_EQ(Stop(id), 0) << c.config;
        }
    }
    // The log must give the reason for refusing real-time grammar recognition.
    EXPECT_NE(Log().find("cloud grammar recog not support realtime"), std::string::npos);
}

TEST_F(CloudEngineTest, AudioLengthFormatAndPropertyCodes) {
    ScriptedService service({{200, Reply("Success", {"ok"})}});
    StartSdk(service.Url());
    struct Case {
        const char* session;
        size_t bytes;
        int code;
    };
    // The limit is rate × bytes per sample × maxseconds. At pcm8k16bit with 10 s: 8000 × 2 × 10 =
    // 160000 bytes pass, and one sample more (160002) gives 20. At ulaw8k8bit with 10 s the limit
    // is 80000; at alaw16k8bit with 5 s it is 16000 × 5 = 80000. An odd byte count in 16-bit
    // audio, or no audio, gives 1. A property whose rate differs from the format's gives 3.
    const Case cases[] = {
        {"audioformat=pcm8k16bit,maxseconds=10", 160000, 0},
        {"audioformat=pcm8k16bit,maxseconds=10", 160002, 20},
        {"audioformat=ulaw8k8bit,maxseconds=10", 80000, 0},
        {"audioformat=ulaw8k8bit,maxseconds=10", 80001, 20},
        {"audioformat=alaw16k8bit,maxseconds=5", 80001, 20},
        {"audioformat=pcm16k16bit,maxseconds=5", 160000, 0},
        {"audioformat=pcm16k16bit,maxseconds=5", 160002, 20},
        {"audioformat=pcm16k16bit", 3201, 1},
        {"audioformat=ulaw16k8bit", 3201, 0},
        {"audioformat=pcm8k16bit,property=chinese_16k_common", 3200, 3},
        {"audioformat=pcm16k16bit,property=chinese_8k_common", 3200, 3},
        {"audioformat=pcm8k16bit,property=chinese_8k_common", 3200, 0},
        {"audioformat=pcm16k16bit", 0, 1},
    };
    // Counts only accepted calls. After each case the server must have seen exactly that many
    // requests, so a rejected call sends nothing.
    size_t sent = 0;
    for (const Case& c : cases) {
        const int id = Session(std::string("capkey=asr.cloud.freetalk,vadSwitch=no,") + c.session);
        ASSERT_GE(id, 0) << c.session;
        EXPECT_EQ(Recog(id, Bytes(c.bytes)), c.code) << c.session << " " << c.bytes;
        if (c.code == 0) ++sent;
        EXPECT_EQ(service.seen().size(), sent) << c.session << " " << c.bytes;
        Stop(id);
    }
}

TEST_F(CloudEngineTest, GrammarTextFollowsTheAudio) {
    ScriptedService service({{200, Reply("Success", {"ok"})}});
    StartSdk(service.Url());
    // The file starts with a UTF-8 byte-order mark. The expected body "yes\nno\n" shows that the
    // mark is dropped from file grammars as well.
    testsupport::WriteFile(dir_ / "words.txt", "\xEF\xBB\xBFyes\nno\n");
    testsupport::WriteFile(dir_ / "empty.txt", "");
    const std::string words_file = (dir_ / "words.txt").string();
    const std::string empty_file = (dir_ / "empty.txt").string();
    const std::string missing_file = (dir_ / "missing.txt").string();
    // 65536 bytes is the longest grammar that is accepted; one byte more gives 204 and sends
    // nothing.
    const std::string longest = std::string(65536, 'a');
    const std::string too_long = std::string(65537, 'a');
    struct Case {
        std::string name;
        std::string config;
        const char* grammar;
        int code;
        std::string sent;  // the text after the audio; "-" when nothing is sent at all
    };
    // The grammar goes in as a C string, so it ends at the first zero byte. The UTF-16 rows still
    // present their byte-order mark, and that gives 208. With grammartype=id the grammar argument
    // is ignored and nothing follows the audio.
    const std::vector<Case> cases = {
        {"by id", "grammartype=id,grammarid=4", "ignored", 0, ""},
        {"word list", "grammartype=wordlist", "yes\nno", 0, "yes\nno"},
        {"UTF-8 mark dropped", "grammartype=wordlist", "\xEF\xBB\xBFyes", 0, "yes"},
        {"UTF-16 little-endian", "grammartype=wordlist", "\xFF\xFEy\0", 208, "-"},
        {"UTF-16 big-endian", "grammartype=jsgf", "\xFE\xFF\0y", 208, "-"},
        {"longest", "grammartype=wordlist", longest.c_str(), 0, longest},
        {"too long", "grammartype=wordlist", too_long.c_str(), 204, "-"},
        {"no grammar", "grammartype=wordlist", nullptr, 1, "-"},
        {"file", "grammartype=wordlist,isfile=yes", words_file.c_str(), 0, "yes\nno\n"},
        {"empty file", "grammartype=wordlist,isfile=yes", empty_file.c_str(), 207, "-"},
        {"missing file", "grammartype=wordlist,isfile=yes", missing_file.c_str(), 207, "-"},
    };
    const std::string audio = Bytes(3200);
    for (const Case& c : cases) {
        const int id = Session("capkey=asr.cloud.grammar,vadSwitch=no," + c.config);
        ASSERT_GE(id, 0) << c.name;
        // Taken per case, because the script serves every case and the count keeps growing.
        const size_t before = service.seen().size();
        EXPECT_EQ(Recog(id, audio, "", c.grammar), c.code) << c.name;
        auto seen = service.seen();
        if (c.sent == "-") {
            EXPECT_EQ(seen.size(), before) << c.name;
        } else {
            ASSERT_EQ(seen.size(), before + 1) << c.name;
            // The request body is the audio with the grammar text appended directly after it.
            EXPECT_EQ(seen.back().body, audio + c.sent) << c.name;
            kwo::ConfigMap task = seen.back().TaskConfig();
            EXPECT_EQ(task["mode"], "grammar") << c.name;
            // When nothing is appended, grammarlen must be absent rather than "0".
            if (c.sent.empty()) {
                EXPECT_EQ(task.count("grammarlen"), 0u) << c.name;
            } else {
                EXPECT_EQ(task["grammarlen"], std::to_string(c.sent.size())) << c.name;
            }
        }
        Stop(id);
    }
}

// Each row either checks the body byte for byte, or only checks that compressed output is short.
// Audio that is already in the requested 8-bit format passes through unchanged.
TEST_F(CloudEngineTest, AudioIsEncodedAndNamedAsTheSessionAsks) {
    ScriptedService service({{200, Reply("Success", {"ok"})}});
    StartSdk(service.Url());
    // Samples with known G.711 codes: the idle value, full scale both ways, +-8.
    const std::string pcm = Samples({0, 32767, -32768, 8, -8}, 640);
    // One code per sample, so 3200 bytes of A-law and of μ-law stand for the 6400 bytes of 16-bit
    // samples.
    const std::string alaw = Codes({0xD5, 0xAA, 0x2A, 0xD5, 0x55}, 640);
    const std::string ulaw = Codes({0xFF, 0x80, 0x00, 0xFE, 0x7E}, 640);
    std::string every_code;
    // Every byte value once, to show that audio already in the encoded format is sent as is.
    for (int code = 0; code < 256; ++code) every_code += static_cast<char>(code);
    const sdktest::Pcm speech = sdktest::Speak("open the window");
    const std::string spoken(sdktest::Bytes(speech), sdktest::ByteCount(speech));
    struct Case {
        std::string config;
        // A reference into the locals above, which outlive the table.
        const std::string& audio;
        int code;
        std::string format;  // the audioformat the service is told
        std::optional<std::string> body;  // the exact body, where it is known
    };
    // The format sent to the service follows the encoding and keeps the session's rate, so
    // pcm16k16bit with alaw becomes alaw16k8bit. Speex and Opus are accepted only at 16 kHz; at 8
    // kHz, or when asking μ-law from A-law audio, the code is 7 and nothing is sent.
    const std::vector<Case> cases = {
        {"audioformat=pcm16k16bit,encode=alaw", pcm, 0, "alaw16k8bit", alaw},
        {"audioformat=pcm8k16bit,encode=alaw", pcm, 0, "alaw8k8bit", alaw},
        {"audioformat=pcm8k16bit,encode=ulaw", pcm, 0, "ulaw8k8bit", ulaw},
        {"audioformat=ulaw8k8bit,encode=ulaw", every_code, 0, "ulaw8k8bit", every_code},
        {"audioformat=alaw16k8bit,encode=alaw", every_code, 0, "alaw16k8bit", every_code},
        {"audioformat=pcm16k16bit,encode=speex", spoken, 0, "speex", std::nullopt},
        {"audioformat=pcm16k16bit,encode=opus", spoken, 0, "opus", std::nullopt},
        {"audioformat=pcm8k16bit,encode=speex", pcm, 7, "", std::nullopt},
        {"audioformat=pcm8k16bit,encode=opus", pcm, 7, "", std::nullopt},
        {"audioformat=alaw8k8bit,encode=ulaw", every_code, 7, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const int id = Session("capkey=asr.cloud.freetalk,vadSwitch=no," + c.config);
        ASSERT_GE(id, 0) << c.config;
        const size_t before = service.seen().size();
        EXPECT_EQ(Recog(id, c.audio), c.code) << c.config;
        const auto seen = service.seen();
        // Stopped before the checks, so an early `continue` or a failed ASSERT does not leave the
        // session open.
        Stop(id);
        if (c.code != 0) {
            EXPECT_EQ(seen.size(), before) << c.config;
            continue;
        }
        ASSERT_EQ(seen.size(), before + 1) << c.config;
        EXPECT_EQ(seen.back().TaskConfig()["audioformat"], c.format) << c.config;
        if (c.body) {
            EXPECT_EQ(seen.back().body, *c.body) << c.config;
        } else {
            // Compressed: something, and far less than the samples.
            EXPECT_GT(seen.back().body.size(), 0u) << c.config;
            // Compressed speech must be less than a quarter of the 16-bit input. For example, 9600
            // input bytes would allow under 2400.
            EXPECT_LT(seen.back().body.size(), c.audio.size() / 4) << c.config;
        }
    }
}

// The first reply's context, "ctx-17", must come back after the audio of the next request, with
// context_len 6 (its length) and needcontent=yes. The first request had no context, so it says 0.
TEST_F(CloudEngineTest, DialogContextGoesBackWithTheNextRequest) {
    ScriptedService service({{200, Reply("Success", {"where to"}, "tok-1", "ctx-17")},
                             {200, Reply("Success", {"the station"}, "tok-2", "ctx-18")}});
    StartSdk(service.Url());
    const int id = Session("capkey=asr.cloud.dialog,vadSwitch=no,intention=travel");
    ASSERT_GE(id, 0);
    const std::string audio = Bytes(3200);
    ASSERT_EQ(Recog(id, audio), 0);
    ASSERT_EQ(Recog(id, audio), 0);
    auto seen = service.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body, audio);
    EXPECT_EQ(seen[0].TaskConfig()["context_len"], "0");
    EXPECT_EQ(seen[1].body, audio + "ctx-17");
    EXPECT_EQ(seen[1].TaskConfig()["context_len"], "6");
    EXPECT_EQ(seen[1].TaskConfig()["needcontent"], "yes");
}

// Servers of the transport tables, each made by a row: the base URL the SDK is given.
using Serve = std::function<std::string(std::unique_ptr<RawHttpServer>&)>;
using Move = RawHttpServer::Move;

// Returns a factory rather than a server, so each row's server and port are made only when that
// row runs. The scheme lets an "https" URL point at a server that speaks plain HTTP.
Serve Raw(std::string reply, std::vector<Move> moves, const char* scheme = "http") {
    return [reply, moves, scheme](std::unique_ptr<RawHttpServer>& server) {
        server = std::make_unique<RawHttpServer>(reply, moves);
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(server->port());
    };
}

// A port that is bound but not listening: connections to it are refused.
std::string Refusing(std::unique_ptr<RawHttpServer>& server) {
    // With its last argument false the server never listens, so it records no requests and the
    // expected attempt count is 0.
    server = std::make_unique<RawHttpServer>("", std::vector<Move>{Move::kAnswer}, false);
    return "http://127.0.0.1:" + std::to_string(server->port());
}

// Compresses `text` with zlib in a gzip wrapper. It returns an empty string if setup fails or the
// stream does not finish in one call.
std::string Gzip(const std::string& text) {
    z_stream stream{};
    // 15 window bits, +16 for the gzip wrapper.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return {};
    }
    // deflateBound gives an output size that is enough for the whole input, so a single deflate
    // call with Z_FINISH can finish the stream.
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes deflate actually wrote.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return rc == Z_STREAM_END ? out : std::string();
}

// A reply whose gzip body is small on the wire and inflates far past any reply's cap: an
// XML document padded with 16 MiB of blanks.
std::string GzipBombReply() {
    // 16 << 20 is 16777216 spaces in front of the XML. They compress to little, but decoded they
    // pass the 1048576-byte limit that the log line checks.
    const std::string inflated =
        Reply("Success", {"ok"}).insert(0, std::string(size_t{16} << 20, ' '));
    // Content-Length gives the real compressed size, so only the decoded size can break the limit.
    const std::string body = Gzip(inflated);
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Encoding: gzip\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// Points Location at the `elsewhere` service's /recognise. Since that service must see nothing,
// the engine must not follow 302, 307 or 308.
std::string RedirectReply(const std::string& status_line, const std::string& to) {
    return "HTTP/1.1 " + status_line + "\r\nLocation: " + to +
           "/recognise\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// The number of times `text` occurs in `log`.
size_t Occurrences(const std::string& log, const std::string& text) {
    size_t count = 0;
    // Each search restarts one character after the last match, so overlapping matches are counted
    // too.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

// Used in the attempts column for rows where the retry count depends on timing, so only "more than
// one" is checked.
constexpr int kRetried = -1;  // the server saw more than one attempt

// A one-shot request's fault reaches the caller as one engine code: an exchange that fails
// (refused, reset, broken TLS, a reply cut short) is tried again until the 10 s limit and is
// then 8; a time-out is 9; a status, a redirect, an oversized or unparsable reply is 10 and a
// service's refusal 11, each after one attempt.
TEST_F(CloudEngineTest, TransportAndReplyFaultsBecomeCodes) {
    ScriptedService elsewhere({{200, Reply("Success", {"elsewhere"})}});
    // Cut off mid-tag, so it cannot be parsed, and gives 10.
    const std::string garbage = "<Response><ResCode>Success</Res";
    const std::string whole = Reply("Success", {"ok"});
    // Another element layout whose code is the number 0. The table shows it counts as success.
    const std::string numeric = "<R><res_code>0</res_code></R>";
    // A reply with a code other than success and no results: the service's refusal, 11.
    const std::string refusal = Reply("AuthFailed", {});
    struct Case {
        std::string name;
        Serve serve;
        int code;
        int attempts;  // requests the server saw, or kRetried
    };
    const std::vector<Case> cases = {
        {"served", Raw(RawReply("200 OK", whole, whole.size()), {Move::kAnswer}), 0, 1},
        {"numeric success", Raw(RawReply("200 OK", numeric, numeric.size()), {Move::kAnswer}), 0,
         1},
        {"connection refused", Refusing, 8, 0},
        {"connection reset", Raw("", {Move::kReset}), 8, kRetried},
        {"plain answer to https", Raw(RawReply("200 OK", whole, whole.size()), {Move::kBlurt},
                                      "https"),
         8, kRetried},
        {"body cut short", Raw(RawReply("200 OK", whole, whole.size() + 100), {Move::kAnswer}), 8,
         kRetried},
        {"status 500", Raw(RawReply("500 Internal Server Error", whole, whole.size()),
                           {Move::kAnswer}),
         10, 1},
        {"redirect 307 elsewhere",
         Raw(RedirectReply("307 Temporary Redirect", elsewhere.Url()), {Move::kAnswer}), 10, 1},
        {"redirect 308 elsewhere",
         Raw(RedirectReply("308 Permanent Redirect", elsewhere.Url()), {Move::kAnswer}), 10, 1},
        {"redirect 302 elsewhere", Raw(RedirectReply("302 Found", elsewhere.Url()), {Move::kAnswer}),
         10, 1},
        {"gzip reply inflating past the cap", Raw(GzipBombReply(), {Move::kAnswer}), 10, 1},
        {"length announced past the cap",
         Raw(RawReply("200 OK", whole, size_t{64} << 20), {Move::kAnswer}), 10, 1},
        {"garbage XML", Raw(RawReply("200 OK", garbage, garbage.size()), {Move::kAnswer}), 10, 1},
        {"service refusal", Raw(RawReply("200 OK", refusal, refusal.size()), {Move::kAnswer}), 11,
         1},
        {"silent", Raw("", {Move::kHold}), 9, 1},
    };
    // Each row has its own server and URL, so the SDK is restarted per row. All rows share one log
    // file, which is why the log checks after the loop can find lines from any row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RawHttpServer> server;
        // `server` is declared first so that it outlives the call that fills it, and it lives
        // until the row ends.
        StartSdk(c.serve(server));
        const int id = Session("capkey=asr.cloud.freetalk,vadSwitch=no");
        ASSERT_GE(id, 0);
        EXPECT_EQ(Recog(id, Bytes(3200)), c.code);
        const size_t attempts = server->requests().size();
        if (c.attempts == kRetried) {
            EXPECT_GT(attempts, 1u);
        } else {
            EXPECT_EQ(attempts, static_cast<size_t>(c.attempts));
        }
        StopSdk();
    }
    // Proves that no redirect of any status was followed.
    EXPECT_TRUE(elsewhere.seen().empty());
    EXPECT_NE(Log().find("reply passed 1048576 bytes once decoded; transfer abandoned"),
              std::string::npos);
    EXPECT_NE(Log().find("redirect (307) not followed"), std::string::npos);
}

// A request whose first attempt fails gets through on a later one within the limit.
TEST_F(CloudEngineTest, OneShotRetriesUntilTheServiceAnswers) {
    const std::string whole = Reply("Success", {"second time"});
    const std::string reply = RawReply("200 OK", whole, whole.size());
    struct Case {
        std::string name;
        std::vector<Move> moves;
        bool refuse_first;  // the port refuses until the engine has logged a refused attempt
        size_t attempts;    // requests the server saw
    };
    const std::vector<Case> cases = {
        {"reset, then answered", {Move::kReset, Move::kAnswer}, false, 2},
        {"refused, then answered", {Move::kAnswer}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusing row starts not listening, so connects fail until Listen is called.
        RawHttpServer server(reply, c.moves, !c.refuse_first);
        StartSdk("http://127.0.0.1:" + std::to_string(server.port()));
        const int id = Session("capkey=asr.cloud.freetalk,vadSwitch=no");
        ASSERT_GE(id, 0);
        // The line the engine logs for a refused connect. Counting it gives proof that a refused
        // attempt has happened.
        const std::string refused_line = "Curl Error: HTTP_ERROR_CONNECT_FAILED";
        // The log file persists across rows, so only lines added after this count are considered.
        const size_t refused_before = Occurrences(Log(), refused_line);
        std::vector<std::string> texts;
        int rc = -1;
        // Runs the recognition on its own thread, so this thread can open the port while the
        // engine is retrying.
        std::thread recog([&] { rc = Recog(id, Bytes(3200), "", nullptr, &texts); });
        if (c.refuse_first) {
            // Hang detector only: the engine retries every 10 ms for 10 s.
            EXPECT_TRUE(testsupport::WaitUntil(
                [&] { return Occurrences(Log(), refused_line) > refused_before; },
                std::chrono::seconds(60)));
            // Starts listening only after a refused attempt is logged, so the success must come
            // from a retry.
            server.Listen();
        }
        recog.join();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(texts, (std::vector<std::string>{"second time"}));
        // A reset attempt reaches the server, which gives 2 requests. Refused connects never reach
        // it, so that row sees only the answered one.
        EXPECT_EQ(server.requests().size(), c.attempts);
        StopSdk();
    }
}

// Real-time pieces keep the same rules: a failed exchange is sent once more, then 8; a
// status, a redirect or an oversized reply is 10 after one attempt.
TEST_F(CloudEngineTest, RealTimePiecesMapTransportFaultsAlike) {
    ScriptedService elsewhere({{200, Reply("Success", {"elsewhere"})}});
    const std::string whole = Reply("Success", {"ok"});
    struct Case {
        std::string name;
        Serve serve;
        int code;
        size_t attempts;  // requests the server saw
    };
    const std::vector<Case> cases = {
        {"connection refused", Refusing, 8, 0},
        {"connection reset", Raw("", {Move::kReset}), 8, 2},
        {"plain answer to https", Raw(RawReply("200 OK", whole, whole.size()), {Move::kBlurt},
                                      "https"),
         8, 2},
        {"status 500", Raw(RawReply("500 Internal Server Error", whole, whole.size()),
                           {Move::kAnswer}),
         10, 1},
        {"redirect 307 elsewhere",
         Raw(RedirectReply("307 Temporary Redirect", elsewhere.Url()), {Move::kAnswer}), 10, 1},
        {"gzip reply inflating past the cap", Raw(GzipBombReply(), {Move::kAnswer}), 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RawHttpServer> server;
        StartSdk(c.serve(server));
        const int id = Session("capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=no");
        ASSERT_GE(id, 0);
        // 9600 bytes of pcm16k16bit (0.3 s) are accepted and answered 211, while the piece goes to
        // the server on its own.
        ASSERT_EQ(Recog(id, Bytes(9600)), 211);
        // Audio calls too short to make a piece answer 211 until the first piece has
        // failed for good; then its code.
        int rc = 211;
        // Two bytes, one sample, are polled. The loop ends as soon as a call returns a code other
        // than 211, and the 60 s limit guards against hanging.
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            rc = Recog(id, Bytes(2));
            return rc != 211;
        }, std::chrono::seconds(60)));
        EXPECT_EQ(rc, c.code);
        // Unlike one-shot requests, a failed piece is tried just once more, so a reset gives
        // exactly 2 requests.
        EXPECT_EQ(server->requests().size(), c.attempts);
        StopSdk();
    }
    EXPECT_TRUE(elsewhere.seen().empty());
}

TEST_F(CloudEngineTest, UntrustedCertificateIsRefused) {
    int status = -1;
    const std::string key = (dir_ / "key.pem").string();
    const std::string certificate = (dir_ / "cert.pem").string();
    // A self-signed certificate for IP 127.0.0.1. The name matches the URL, so refusal can only
    // come from the certificate not being trusted.
    testsupport::RunAndCapture({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                "/CN=parlomo test", "-addext", "subjectAltName=IP:127.0.0.1",
                                "-keyout", key, "-out", certificate},
                               &status);
    ASSERT_EQ(status, 0) << "openssl could not make a certificate";
    LoopbackHttpServer server(certificate, key);
    // Counts handler calls. It must stay 0 because no handshake completes.
    int answered = 0;
    server.routes().Post("/recognise", [&](const httplib::Request&, httplib::Response& res) {
        ++answered;
        res.set_content(Reply("Success", {"ok"}), "text/xml");
    });
    server.Start();
    StartSdk("https://127.0.0.1:" + std::to_string(server.port()));
    // Both transports set up their own TLS checks. A refused handshake is a failed exchange
    // (8), tried again while the one-shot limit lasts; in real time it is the utterance's
    // error, which the fetch returns (its own time-out would be 9).
    for (const char* realtime : {"no", "yes"}) {
        const int id = Session(std::string("capkey=asr.cloud.freetalk,vadSwitch=no,realtime=") +
                               realtime);
        ASSERT_GE(id, 0) << realtime;
        // One-shot requests return 8 after their retries. In real time the audio call still
        // answers 211, and the failure comes back from the empty fetch.
        if (std::string(realtime) == "no") {
            EXPECT_EQ(Recog(id, Bytes(3200)), 8);
        } else {
            ASSERT_EQ(Recog(id, Bytes(3200)), 211);
            EXPECT_EQ(Recog(id, ""), 8);
        }
    }
    StopSdk();
    // Checked after StopSdk, so any late attempt would already have been counted.
    EXPECT_EQ(answered, 0);
}

TEST_F(CloudEngineTest, ConfirmationSendsTheTokenAndTheAcceptedText) {
    ScriptedService service({{200, Reply("Success", {"a b"}, "tok 1,2")}});
    StartSdk(service.Url());
    const int id = Session("capkey=asr.cloud.freetalk,vadSwitch=no,calltype=1");
    ASSERT_GE(id, 0);
    char text[] = "a b,c";
    AsrConfirmInfo info{text};
    // No recognition has run yet, so there is no token to confirm and the call returns 202.
    EXPECT_EQ(kwo_asr_confirm(id, &info), 202);

    struct Case {
        std::string name;
        std::string reply;
        int code;
    };
    const std::vector<Case> cases = {
        {"accepted", "<Response><ResCode>Success</ResCode></Response>", 0},
        {"refused", "<Response><ResCode>Failed</ResCode></Response>", 11},
        {"no code", "<Response><Other>1</Other></Response>", 10},
        {"not XML", "Success", 10},
    };
    for (const Case& c : cases) {
        // Each row first gets a fresh token by recognising again, because the previous row's
        // confirmation used it up.
        service.Then(200, Reply("Success", {"a b"}, "tok 1,2"));
        ASSERT_EQ(Recog(id, Bytes(3200)), 0) << c.name;
        service.Then(200, c.reply);
        EXPECT_EQ(kwo_asr_confirm(id, &info), c.code) << c.name;
        // Whatever the outcome (accepted, refused or unparsable), a token confirms only once, and
        // the next call gives 202.
        EXPECT_EQ(kwo_asr_confirm(id, &info), 202) << c.name << ": the token is used up";
        const SeenRequest confirmation = service.seen().back();
        EXPECT_EQ(confirmation.path, "/ConfirmResult") << c.name;
        // A form body with the token and the text percent-encoded: a space becomes %20 and a comma
        // %2C, so "tok 1,2" becomes "tok%201%2C2".
        EXPECT_EQ(confirmation.body, "Result_Token=tok%201%2C2&confirm_text=a%20b%2Cc") << c.name;
        // Confirmations carry call type 0 even though the session set calltype=1, and they carry
        // no task config.
        EXPECT_EQ(confirmation.Header("x-call-type"), "0") << c.name;
        EXPECT_EQ(confirmation.Header("x-task-config"), "") << c.name;
    }
}

TEST_F(CloudEngineTest, StopRecordsTheSessionsUsage) {
    ScriptedService service({{200, Reply("Success", {"ok"})}});
    StartSdk(service.Url());
    const int id = Session("capkey=asr.cloud.freetalk,vadSwitch=no");
    ASSERT_GE(id, 0);
    ASSERT_EQ(Recog(id, Bytes(3200)), 0);
    ASSERT_EQ(Recog(id, Bytes(1600)), 0);
    // Nothing is pending, so cancelling returns 0.
    EXPECT_EQ(kwo_asr_task_cancel(id), 0);
    ASSERT_EQ(Stop(id), 0);
    const std::string record = testsupport::ReadFile(dir_ / "kwo_user_his.txt");
    EXPECT_NE(record.find("asr.cloud.freetalk"), std::string::npos) << record;
    EXPECT_NE(record.find(",ReqTime="), std::string::npos) << record;
    EXPECT_NE(record.find(",ProcTime="), std::string::npos) << record;
    // 4800 is the total audio of the two calls: 3200 + 1600 bytes.
    EXPECT_NE(record.find("\t4800"), std::string::npos) << record;
}

TEST_F(CloudEngineTest, VoiceDetectorKeepsOnlyTheVoicedPart) {
    ScriptedService service({{200, Reply("Success", {"ok"})}});
    StartSdk(service.Url());
    const sdktest::Pcm pcm = sdktest::Join(
        {sdktest::Silence(1500), sdktest::Speak("open the window"), sdktest::Silence(1500)});
    const std::string audio(sdktest::Bytes(pcm), sdktest::ByteCount(pcm));
    const int id = Session("capkey=asr.cloud.freetalk,vadSwitch=yes");
    ASSERT_GE(id, 0);
    ASSERT_EQ(Recog(id, audio), 0);
    auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    // At 32000 bytes per second, more than 16000 bytes means at least half a second of voice was
    // kept.
    EXPECT_GT(seen[0].body.size(), 16000u);  // the spoken half second and more
    // Of the 3 s of silence around the speech, at least one second (32000 bytes) must be gone.
    EXPECT_LT(seen[0].body.size(), audio.size() - 32000u);  // a second of silence dropped
}

TEST_F(CloudEngineTest, GrammarsAreNotLoadedHere) {
    StartSdk("http://127.0.0.1:1");
    uint32_t grammar_id = 0;
    // The cloud engine refuses to load grammars, with code 22.
    EXPECT_EQ(kwo_asr_load_grammar("capkey=asr.cloud.grammar,grammartype=wordlist", "yes", &grammar_id),
              22);
}

// Real time: pieces answered "InProgress", the last one (negative index) with the result.
std::pair<int, std::string> RealTimeAnswer(const SeenRequest& request) {
    // A positive index is a piece that is not the last, and it is answered InProgress with that
    // index. The last piece has index 0 or below and gets the final result, with two candidates.
    const int index = std::stoi(request.TaskConfig()["index"]);
    if (index > 0) return {200, "<Response><ResCode>InProgress</ResCode><ResultIndex>" +
                                    std::to_string(index) + "</ResultIndex></Response>"};
    return {200, Reply("Success", {"final words", "final word"}, "tok-rt")};
}

TEST_F(CloudEngineTest, RealTimeSendsWholeRequestsAndTheLastPieceOnFetch) {
    ScriptedService service(RealTimeAnswer);
    StartSdk(service.Url());
    // One byte a sample, so that any byte count is whole audio.
    const int id = Session(
        "capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=no,candnum=1,audioformat=ulaw16k8bit");
    ASSERT_GE(id, 0);
    // 9599 bytes are held: no request goes yet.
    EXPECT_EQ(Recog(id, Bytes(9599, 1)), 211);
    // One more byte makes 9600 bytes, and together they go out as piece 1. The test waits for it
    // to arrive so that its order against the next piece is fixed.
    EXPECT_EQ(Recog(id, Bytes(1, 2)), 211);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return service.seen().size() == 1; }));
    // 5000 bytes are held until the fetch sends them as the last piece.
    EXPECT_EQ(Recog(id, Bytes(5000, 3)), 211);
    std::vector<std::string> texts;
    // candnum=1 leaves only the first of the two final candidates.
    ASSERT_EQ(Recog(id, "", "", nullptr, &texts), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"final words"}));

    auto seen = service.seen();
    ASSERT_EQ(seen.size(), 2u);
    // The 9599 bytes waited for the next byte: the first request holds both calls' audio.
    EXPECT_EQ(seen[0].body, Bytes(9599, 1) + Bytes(1, 2));
    EXPECT_EQ(seen[0].TaskConfig()["index"], "1");
    EXPECT_EQ(seen[1].body, Bytes(5000, 3));
    // The last piece's index is the negated piece count: 2 pieces give -2.
    EXPECT_EQ(seen[1].TaskConfig()["index"], "-2");
    EXPECT_EQ(seen[0].TaskConfig()["identify"], seen[1].TaskConfig()["identify"]);
    // No Expect header, so no 100-continue exchange before the body.
    EXPECT_EQ(seen[0].Header("Expect"), "");

    // A new utterance draws a new serial number.
    EXPECT_EQ(Recog(id, Bytes(100, 4)), 211);
    ASSERT_EQ(Recog(id, ""), 0);
    seen = service.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].TaskConfig()["index"], "-1");
    EXPECT_NE(seen[2].TaskConfig()["identify"], seen[0].TaskConfig()["identify"]);
    StopSdk();  // the engine's kept connections go before the service does
}

TEST_F(CloudEngineTest, ContinuousModeDeliversFinishedSegmentsAsJson) {
    const std::string good_morning =
        "<Segment><SegmentIndex>0</SegmentIndex><Text>good morning</Text><Score>82</Score>"
        "<StartTime>0</StartTime><EndTime>1200</EndTime></Segment>";
    const std::string how_are_you =
        "<Segment><SegmentIndex>1</SegmentIndex><Text>how are you</Text><Score>77</Score>"
        "<StartTime>1500</StartTime><EndTime>2600</EndTime></Segment>";
    ScriptedService service([&](const SeenRequest& request) -> std::pair<int, std::string> {
        const int index = std::stoi(request.TaskConfig()["index"]);
        if (index > 0) {
            // Every middle piece is answered with segment 0, which is still in progress.
            return {200, "<Response><ResCode>InProgress</ResCode><ResultIndex>1</ResultIndex>"
                         "<SegmentCount>1</SegmentCount>" + good_morning + "</Response>"};
        }
        // The final reply repeats segment 0 and adds segment 1, with SegmentCount 2.
        return {200, "<Response><ResCode>Success</ResCode><ResultIndex>2</ResultIndex>"
                     "<ResultToken>tok-rt</ResultToken><SegmentCount>2</SegmentCount>" +
                         good_morning + how_are_you + "</Response>"};
    });
    StartSdk(service.Url());
    const int id = Session(
        "capkey=asr.cloud.freetalk,realtime=rt,vadSwitch=no,audioformat=ulaw16k8bit");
    ASSERT_GE(id, 0);
    ASSERT_EQ(Recog(id, Bytes(9600)), 211);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return service.seen().size() == 1; }));
    std::vector<std::string> texts;
    ASSERT_EQ(Recog(id, "", "", nullptr, &texts), 0);
    ASSERT_EQ(texts.size(), 1u);
    // The result text is cJSON output, whose formatted print puts a tab after each colon. A count
    // of 2 shows that segment 0 appears only once, although two replies carried it.
    EXPECT_NE(texts[0].find("\"SegmentCount\":\t2"), std::string::npos) << texts[0];
    EXPECT_LT(texts[0].find("good morning"), texts[0].find("how are you")) << texts[0];
    // The realtime value "rt" is passed on to the service as it is.
    EXPECT_EQ(service.seen().back().TaskConfig()["realtime"], "rt");
    StopSdk();
}

TEST_F(CloudEngineTest, ContinuousModeFetchKeepsTheSegmentsTheFinalReplyFinishes) {
    // Builds one Segment element with zero score and times. Only the index and text matter here.
    auto segment = [](int index, const char* text) {
        return "<Segment><SegmentIndex>" + std::to_string(index) + "</SegmentIndex><Text>" + text +
               "</Text><Score>0</Score><StartTime>0</StartTime><EndTime>0</EndTime></Segment>";
    };
    ScriptedService service([&](const SeenRequest& request) -> std::pair<int, std::string> {
        const int index = std::stoi(request.TaskConfig()["index"]);
        if (index > 0) {
            // The second reply moves on to segment 1, which finishes segment 0.
            return {200, "<Response><ResCode>InProgress</ResCode><ResultIndex>" + std::to_string(index) +
                             "</ResultIndex><SegmentCount>1</SegmentCount>" +
                             segment(index - 1, index == 1 ? "good morning" : "how are") + "</Response>"};
        }
        // A service still deciding: the final reply comes well after segment 0 is finished.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The final reply holds only segments 1 and 2, so segment 0 must come from the earlier
        // replies. Segment 1's text "how are you" replaces the unfinished "how are".
        return {200, "<Response><ResCode>Success</ResCode><ResultIndex>3</ResultIndex>"
                     "<SegmentCount>2</SegmentCount>" +
                         segment(1, "how are you") + segment(2, "fine thanks") + "</Response>"};
    });
    StartSdk(service.Url());
    const int id = Session("capkey=asr.cloud.freetalk,realtime=rt,vadSwitch=no,audioformat=ulaw16k8bit");
    ASSERT_GE(id, 0);
    ASSERT_EQ(Recog(id, Bytes(9600)), 211);
    ASSERT_EQ(Recog(id, Bytes(9600)), 211);
    // Waits for both pieces, so that segment 0 is finished before the fetch.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return service.seen().size() == 2; }));
    std::vector<std::string> texts;
    ASSERT_EQ(Recog(id, "", "", nullptr, &texts), 0);
    ASSERT_EQ(texts.size(), 1u);
    // The fetch ends the utterance: every segment comes with it, in order, each once.
    EXPECT_NE(texts[0].find("\"SegmentCount\":\t3"), std::string::npos) << texts[0];
    EXPECT_LT(texts[0].find("good morning"), texts[0].find("how are you")) << texts[0];
    EXPECT_LT(texts[0].find("how are you"), texts[0].find("fine thanks")) << texts[0];
    StopSdk();
}

// Audio handed over in 100 ms pieces until a call answers other than 211; that code.
int FeedUntilAnswered(int id, const sdktest::Pcm& pcm) {
    const std::string audio(sdktest::Bytes(pcm), sdktest::ByteCount(pcm));
    // 3200 bytes is 100 ms at pcm16k16bit, and the last piece may be shorter. The function returns
    // 211 if every piece is answered 211.
    for (size_t offset = 0; offset < audio.size(); offset += 3200) {
        const std::string piece = audio.substr(offset, 3200);
        AsrRecogResult result{nullptr, 0};
        int rc = kwo_asr_recog(id, piece.data(), static_cast<uint32_t>(piece.size()), nullptr,
                               nullptr, &result);
        kwo_asr_free_recog_result(&result);
        if (rc != 211) return rc;
    }
    return 211;
}

TEST_F(CloudEngineTest, RealTimeVoiceDetectorEndsTheUtterance) {
    ScriptedService service(RealTimeAnswer);
    StartSdk(service.Url());
    const int id = Session("capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=yes,vadhead=1000");
    ASSERT_GE(id, 0);
    const sdktest::Pcm speech = sdktest::Join(
        {sdktest::Silence(500), sdktest::Speak("open the window"), sdktest::Silence(3000)});
    // The voice detector ends the utterance during the trailing silence, which gives 214.
    EXPECT_EQ(FeedUntilAnswered(id, speech), 214);
    std::vector<std::string> texts;
    ASSERT_EQ(Recog(id, "", "", nullptr, &texts), 0);
    EXPECT_EQ(texts.front(), "final words");
    // Pieces travel in parallel: the last one's index says how many there are.
    size_t pieces = 0;
    for (const SeenRequest& request : service.seen()) {
        const int index = std::stoi(request.TaskConfig()["index"]);
        // The last piece's index is the negated piece count, so the number of requests expected is
        // known.
        if (index < 0) pieces = static_cast<size_t>(-index);
    }
    ASSERT_GT(pieces, 0u);
    // Pieces travel in parallel, so the test waits until every one of them has arrived before
    // adding up the bytes.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return service.seen().size() == pieces; }));
    size_t sent = 0;
    for (const SeenRequest& request : service.seen()) sent += request.body.size();
    EXPECT_GT(sent, 16000u);                        // the spoken part
    // At least one second (32000 bytes) of the 3.5 s of silence must be left out.
    EXPECT_LT(sent, sdktest::ByteCount(speech) - 32000u);  // without the trailing silence

    // Silence alone never makes an utterance: the call answers 216.
    EXPECT_EQ(FeedUntilAnswered(id, sdktest::Silence(3000)), 216);
    StopSdk();
}

TEST_F(CloudEngineTest, RealTimeCallCodes) {
    ScriptedService service(RealTimeAnswer);
    StartSdk(service.Url());
    // At pcm8k16bit with maxseconds=2 the limit is 8000 × 2 × 2 = 32000 bytes.
    const int id = Session("capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=no,"
                           "audioformat=pcm8k16bit,maxseconds=2");
    ASSERT_GE(id, 0);
    // Fetching with no audio in the utterance gives 1.
    EXPECT_EQ(Recog(id, ""), 1);             // nothing to fetch
    EXPECT_EQ(Recog(id, Bytes(3201)), 1);    // half a sample
    EXPECT_EQ(Recog(id, Bytes(32002)), 20);  // above two seconds at 8 kHz
    EXPECT_EQ(Recog(id, Bytes(32000)), 211);
    EXPECT_EQ(Recog(id, ""), 0);
    StopSdk();
}

TEST_F(CloudEngineTest, RealTimePieceFailingTwiceIsReturnedByTheNextCall) {
    const struct {
        bool hold;            // the server takes the piece and never answers; else it hangs up
        const char* session;
        int code;
    } cases[] = {
        {false, "capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=no", 8},
        {true, "capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=no,netTimeout=1", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session);
        // The second argument picks the server's behaviour: hold keeps the piece unanswered, and
        // otherwise the server hangs up.
        RawHttpServer server("", c.hold);
        StartSdk("http://127.0.0.1:" + std::to_string(server.port()));
        const int id = Session(c.session);
        ASSERT_GE(id, 0);
        ASSERT_EQ(Recog(id, Bytes(9600)), 211);
        // Audio calls answer 211 until the piece has failed twice; then its code.
        int rc = 211;
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            rc = Recog(id, Bytes(2));
            return rc != 211;
        }, std::chrono::seconds(60)));
        EXPECT_EQ(rc, c.code);
        // Waits, because the second attempt may still be reaching the server when the code comes
        // back.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return server.requests().size() == 2; }));  // tried twice
        StopSdk();
    }
}

TEST_F(CloudEngineTest, RealTimeServiceErrorIsNotRetried) {
    // Every request gets status 500 with body "busy".
    ScriptedService service({{500, "busy"}});
    StartSdk(service.Url());
    const int id = Session("capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=no");
    ASSERT_GE(id, 0);
    ASSERT_EQ(Recog(id, Bytes(9600)), 211);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return service.seen().size() >= 1; }));
    // The fetch returns the piece's status error, 10.
    EXPECT_EQ(Recog(id, ""), 10);
    StopSdk();
    int first_piece = 0;
    for (const SeenRequest& request : service.seen()) {
        // Counts requests for piece 1. Exactly one shows that a status error is not sent again.
        first_piece += request.TaskConfig()["index"] == "1";
    }
    EXPECT_EQ(first_piece, 1);
}


TEST_F(CloudEngineTest, CallTypeOneGoesWithEveryRequest) {
    ScriptedService service(RealTimeAnswer);
    StartSdk(service.Url());
    struct Case {
        const char* session;
        const char* call_type;
    };
    const Case cases[] = {
        {"realtime=no,calltype=1", "1"},
        {"realtime=no", "0"},
        {"realtime=yes,calltype=1", "1"},
        {"realtime=yes,calltype=0", "0"},
    };
    // Each real-time case sends two pieces: 9600 bytes go at once, and the held 3200 go with the
    // fetch. Every request of the case must carry the session's call type.
    for (const Case& c : cases) {
        const int id = Session(std::string("capkey=asr.cloud.freetalk,vadSwitch=no,") + c.session);
        ASSERT_GE(id, 0) << c.session;
        const size_t before = service.seen().size();
        if (std::string(c.session).find("realtime=yes") != std::string::npos) {
            ASSERT_EQ(Recog(id, Bytes(9600)), 211) << c.session;
            ASSERT_EQ(Recog(id, Bytes(3200)), 211) << c.session;
            ASSERT_EQ(Recog(id, ""), 0) << c.session;
            // The pieces travel in parallel, so the test waits until both have arrived before
            // reading headers.
            ASSERT_TRUE(testsupport::WaitUntil([&] { return service.seen().size() == before + 2; }))
                << c.session;
        } else {
            ASSERT_EQ(Recog(id, Bytes(3200)), 0) << c.session;
        }
        const auto seen = service.seen();
        ASSERT_GT(seen.size(), before) << c.session;
        for (size_t i = before; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].Header("x-call-type"), c.call_type) << c.session << " request " << i;
        }
        Stop(id);
    }
    StopSdk();
}

// Opus needs a whole 20 ms frame (640 bytes at 16 kHz); a shorter piece encodes to nothing.
TEST_F(CloudEngineTest, RealTimeOpusPieceTooShortForAFrameIsNotSent) {
    ScriptedService service(RealTimeAnswer);
    StartSdk(service.Url());
    const int id = Session("capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=no,"
                           "audioformat=pcm16k16bit,encode=opus,candnum=1");
    ASSERT_GE(id, 0);
    // Alone: nothing goes, and the fetch does not wait for a reply that cannot come (had a
    // request gone, the fetch would have waited for its reply and found "final words").
    ASSERT_EQ(Recog(id, Bytes(600, 0)), 211);
    // Pre-filled so that an empty vector shows the fetch returned no items.
    std::vector<std::string> texts = {"not filled"};
    EXPECT_EQ(Recog(id, "", "", nullptr, &texts), 0);
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(service.seen().empty());
    // The log records the 600 input bytes encoding to 0.
    EXPECT_NE(Log().find("encode voice 600, 0"), std::string::npos);

    // After a sent piece: the short rest adds no audio, but the last request still goes,
    // empty, to end the utterance at the service.
    const sdktest::Pcm speech = sdktest::Speak("open the window");
    ASSERT_GE(sdktest::ByteCount(speech), 9600u);
    // The first 9600 bytes of real speech, so that Opus has frames to encode.
    const std::string spoken(sdktest::Bytes(speech), 9600);
    ASSERT_EQ(Recog(id, spoken), 211);
    ASSERT_EQ(Recog(id, Bytes(600, 0)), 211);
    ASSERT_EQ(Recog(id, "", "", nullptr, &texts), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"final words"}));
    // The two travel in parallel and may arrive in either order.
    std::map<std::string, std::string> body_by_index;
    for (const SeenRequest& request : service.seen()) {
        EXPECT_EQ(request.TaskConfig()["audioformat"], "opus");
        body_by_index[request.TaskConfig()["index"]] = request.body;
    }
    ASSERT_EQ(body_by_index.size(), 2u);
    EXPECT_GT(body_by_index["1"].size(), 0u);
    EXPECT_LT(body_by_index["1"].size(), 9600u / 4);
    ASSERT_EQ(body_by_index.count("-2"), 1u);
    // The last piece (index -2) goes with an empty body, just to end the utterance.
    EXPECT_EQ(body_by_index["-2"], "");
    StopSdk();
}

TEST_F(CloudEngineTest, RealTimeCancelEndsTheWaitingFetch) {
    RawHttpServer server("", true);  // takes the pieces and never answers
    StartSdk("http://127.0.0.1:" + std::to_string(server.port()));
    const int id = Session("capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=no");
    ASSERT_GE(id, 0);
    // 3200 bytes are held, so only the fetch sends a piece, and the server never answers it.
    ASSERT_EQ(Recog(id, Bytes(3200)), 211);
    std::atomic<int> fetched{-1};
    std::thread fetch([&] { fetched = Recog(id, ""); });
    // The piece has arrived, so the fetch is now waiting for its reply.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server.requests().size() == 1; }));
    // Cancelling ends the waiting fetch, which returns 0 instead of timing out.
    EXPECT_EQ(kwo_asr_task_cancel(id), 0);
    fetch.join();
    EXPECT_EQ(fetched, 0);  // a time-out would have been 9
}

}  // namespace
