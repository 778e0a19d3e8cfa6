// The cloud_service program as the engine meets it: a child process on a free port,
// spoken audio made by espeak-ng at test time, signed requests over real HTTP on loopback.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <random>
#include <regex>
#include <thread>

#include "outside/digest/md5_hex.h"
#include "outside/cloud_service/request_auth.h"
#include "outside/speech_recognizer/english_model.h"
#include "outside/speech_recognizer/pocketsphinx_recognizer.h"
#include "outside/speech_recognizer/resample.h"
#include "outside/speech_recognizer/wav_file.h"
#include "sdk/cloud_recog/codec/codec_instance.h"
#include "sdk/cloud_recog/codec/g711.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ReadFile;

// Every Service writes this app key into its accounts file next to kDeveloperKey, so a default
// Signature signs as a known account; the tests that expect a refusal change one of the two.
constexpr char kAppKey[] = "4f0c1aa8";
constexpr char kDeveloperKey[] = "d3v-k3y-for-tests";
// The task configuration is comma-separated key=value pairs, and tests append ",audioformat=..."
// to it. As the real-time test shows, a negative index marks the last piece and gives the piece
// count, so index=-1 sends the whole utterance in one request.
constexpr char kFreeTalk[] = "capkey=asr.cloud.freetalk,identify=1234567890session,index=-1";

// Writes each sample low byte first, the layout the pcm formats expect. For example, 0x1234
// becomes 0x34 0x12 and -2 (0xFFFE) becomes 0xFE 0xFF; masking with 0xff keeps sign bits out of
// the shifted value.
std::string LittleEndian(const std::vector<int16_t>& samples) {
    std::string bytes;
    for (int16_t s : samples) {
        bytes += static_cast<char>(s & 0xff);
        bytes += static_cast<char>((s >> 8) & 0xff);
    }
    return bytes;
}

// `pcm` encoded by the cloud engine's codec of that name, as the engine sends it.
std::string Encoded(const std::string& name, const std::vector<int16_t>& samples, int rate) {
    // One static codec set serves every call. Each test encodes on the main thread before any
    // client thread starts, so it is never used by two threads at once.
    static kwo::CodecInstance codecs;
    const std::string pcm = LittleEndian(samples);
    kwo::AudioCodecerInterface* codec = codecs.GetCodec(name);
    char* bits = nullptr;
    unsigned int length = 0;
    // A non-zero return means failure. The failure is recorded but the test goes on, so the
    // request still happens and its reply shows up in later expectations.
    if (codec->Encode(pcm.data(), static_cast<unsigned int>(pcm.size()), rate, 3, 7, &bits, &length) != 0)
        ADD_FAILURE() << name << " encoding failed";
    // Copies the bitstream into a string before FreeBitstream releases the codec's buffer, so the
    // returned value owns its bytes.
    std::string encoded(bits ? bits : "", length);
    codec->FreeBitstream(bits);
    return encoded;
}

// A spoken sentence at 16 kHz and 8 kHz, made once for the suite.
struct Speech {
    // The same utterance at two rates: at16k feeds the wideband formats and at8k feeds the
    // telephone-band ones.
    std::vector<int16_t> at16k, at8k;
};
// Built by SetUpTestSuite, never freed, and only read by the tests.
const Speech* speech_audio = nullptr;

// espeak-ng writes the sentence, sox adds 0.3 s of silence at each end, and the WAV is converted
// to 16 kHz mono samples and then resampled to 8 kHz. Any failure throws, which stops the suite
// setup.
Speech MakeSpeech() {
    testsupport::TempDir dir;
    const std::string bare = (dir / "bare.wav").string(), padded = (dir / "speech.wav").string();
    int status = -1;
    // A female voice at a moderate rate is what the en-us model hears best from espeak-ng;
    // a moment of room before and after the words helps the decoder.
    testsupport::RunAndCapture({"espeak-ng", "-v", "en-us+f2", "-s", "140", "-w", bare,
                                "please call me tomorrow morning"},
                               &status);
    // status starts at -1, so a run that reports no status counts as a failure.
    if (status != 0) throw std::runtime_error("espeak-ng failed");
    testsupport::RunAndCapture({"sox", bare, padded, "pad", "0.3", "0.3"}, &status);
    if (status != 0) throw std::runtime_error("sox failed");
    speech::PcmAudio wav;
    std::string error;
    Speech made;
    // The || chain stops at the first step that fails, so error holds that step's message.
    if (!speech::ReadWavFile(padded, &wav, &error) ||
        !speech::ToRecognitionFormat(wav.samples, wav.channels, wav.sample_rate, &made.at16k, &error) ||
        !speech::Resample(made.at16k, 16000, 8000, &made.at8k, &error))
        throw std::runtime_error(error);
    return made;
}

// One cloud_service on the port it picked; killed with the object.
class Service {
public:
    // The command line has no option for keys, so the service reads them from a file holding two
    // accounts. Port 0 lets the program choose a free port, and the port is then learned from its
    // announcement. extra options go after the fixed ones.
    explicit Service(std::vector<std::string> extra = {}) {
        log_ = dir_ / "cloud.log";
        const std::filesystem::path accounts = dir_ / "accounts";
        testsupport::WriteFile(accounts, std::string(kAppKey) + ":" + kDeveloperKey + "\nother:secret\n");
        // Owner read/write only; as HelpAndBadOptions shows, the program refuses an accounts file
        // that others can read (mode 0644).
        std::filesystem::permissions(accounts, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        std::vector<std::string> argv = {"./cloud_service", "--port", "0", "--accounts", accounts.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process_ = std::make_unique<testsupport::ChildProcess>(argv, std::vector<std::string>{}, log_.string());
        std::smatch match;
        // text lives outside the lambda because match keeps iterators into it; both must survive
        // the last poll so that match[2] can still be read afterwards.
        std::string text;
        // The line on standard output, at the start of a line (the log's copy has a prefix).
        testsupport::WaitUntil(
            [&] {
                text = ReadFile(log_);
                // The log is read afresh on each poll, because the announcement may arrive at any
                // time within the 60 s.
                return std::regex_search(text, match, std::regex(R"((^|\n)listening on 127\.0\.0\.1:(\d+)\n)"));
            },
            60s);
        // If the line never appears, port_ stays -1, and every test's ASSERT_GT on the port fails
        // and prints the log.
        port_ = match.empty() ? -1 : std::stoi(match[2]);
    }
    int port() const { return port_; }
    std::string Log() const { return ReadFile(log_); }
    testsupport::ChildProcess& process() { return *process_; }

private:
    testsupport::TempDir dir_;
    std::filesystem::path log_;
    // Members are destroyed in reverse order of declaration, so process_ ends the child before
    // dir_, which holds its log and accounts, is destroyed. The unique_ptr lets the child be
    // started in the body, once dir_ and log_ are set.
    std::unique_ptr<testsupport::ChildProcess> process_;
    int port_ = -1;
};

// The defaults sign as the valid account. An empty app_key or developer_key leaves out its header,
// and skew moves the request date away from now.
struct Signature {
    std::string app_key = kAppKey;
    std::string developer_key = kDeveloperKey;
    std::chrono::seconds skew{0};
};

// The defaults show what was absent: status -1 means no HTTP reply, count -1 means no ResultCount
// element, and empty strings mean missing elements.
struct Reply {
    int status = -1;  // -1: no reply
    std::string res_code, text, token, context;
    int count = -1;
    int index = 0;  // ResultIndex
};

// A body that is not XML, or has no root, yields a Reply with only its status set; a missing or
// empty child element gives an empty string.
Reply ParseXml(int status, const std::string& body) {
    Reply reply;
    reply.status = status;
    tinyxml2::XMLDocument document;
    if (document.Parse(body.c_str(), body.size()) != tinyxml2::XML_SUCCESS || !document.RootElement()) return reply;
    auto text = [](const tinyxml2::XMLElement* e) { return std::string(e && e->GetText() ? e->GetText() : ""); };
    const tinyxml2::XMLElement* root = document.RootElement();
    reply.res_code = text(root->FirstChildElement("ResCode"));
    reply.token = text(root->FirstChildElement("ResultToken"));
    reply.context = text(root->FirstChildElement("Context"));
    // count and index stay at their defaults unless the element exists.
    if (auto count = root->FirstChildElement("ResultCount")) reply.count = std::stoi(text(count));
    if (auto result = root->FirstChildElement("Result")) reply.text = text(result->FirstChildElement("Text"));
    if (auto index = root->FirstChildElement("ResultIndex")) reply.index = std::stoi(text(index));
    reply.token = text(root->FirstChildElement("ResultToken"));
    return reply;
}

// Posts to `path` as the engine does: the task configuration first (none: not sent), then
// the common headers, the body without a content type of its own.
Reply Post(int port, const std::string& path, const std::string& config, const std::string& body,
           const Signature& signature = {}) {
    // The read timeout is long because a reply waits for recognition, and a real-time last piece
    // may wait for earlier ones.
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(30, 0);
    client.set_read_timeout(120, 0);
    // The session key is the MD5 hex of the request date followed by the developer key, so one
    // header checks both the key and the date. A skew of 360s puts the date six minutes ahead,
    // which the service refuses as RequestDateInvalid.
    const std::string date = cloud::FormatRequestDate(std::chrono::system_clock::now() + signature.skew);
    httplib::Headers headers = {{"x-udid", "1:0123456789ab"}, {"x-call-type", "0"}};
    if (!config.empty()) headers.emplace("x-task-config", config);
    if (!signature.app_key.empty()) headers.emplace("x-app-key", signature.app_key);
    headers.emplace("x-request-date", date);
    if (!signature.developer_key.empty())
        headers.emplace("x-session-key", digest::Md5Hex(date + signature.developer_key));
    // Audio is posted with the form content type too, as the engine posts it.
    auto result = client.Post(path, headers, body, "application/x-www-form-urlencoded");
    // A failed connection or a timeout returns a default Reply, whose status is -1.
    if (!result) return {};
    return ParseXml(result->status, result->body);
}

Reply Recognise(int port, const std::string& config, const std::string& body, const Signature& signature = {}) {
    return Post(port, "/recognise", config, body, signature);
}

// Only two words are required, and as substrings, so a reply counts even if the recognizer
// mishears the other words.
bool HeardTheSentence(const std::string& text) {
    return text.find("call") != std::string::npos && text.find("tomorrow") != std::string::npos;
}

// Sends `head` and `body` over a raw connection, then closes it; with `read_status`, first
// reads the reply's status line (empty when the service closed without one).
std::string RawExchange(int port, const std::string& head, const std::string& body, bool read_status) {
    // Raw sockets let a test declare one Content-Length and send a different number of bytes, or
    // hang up early, which httplib would not do.
    const int fd = testsupport::ConnectLoopback(port);
    if (fd < 0) return "no connection";
    std::string request = head + body;
    (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    if (read_status) {
        // The 60 s receive timeout bounds the wait on a silent service. The loop stops at the
        // first CRLF (the status line), on close or on a timeout.
        timeval patience{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        char buffer[4096];
        ssize_t n;
        while (reply.find("\r\n") == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

// Builds the same signed headers as Post, but by hand, so that Content-Length can differ from the
// bytes that follow.
std::string Head(int port, size_t content_length) {
    const std::string date = cloud::FormatRequestDate(std::chrono::system_clock::now());
    return "POST /recognise HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nx-task-config: " +
           kFreeTalk + ",audioformat=pcm16k16bit\r\nx-app-key: " + kAppKey + "\r\nx-request-date: " + date +
           "\r\nx-session-key: " + digest::Md5Hex(date + kDeveloperKey) +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(content_length) + "\r\n\r\n";
}

class CloudServiceProgram : public ::testing::Test {
protected:
    // The audio is made once for all tests of the suite, and the null check keeps a repeated setup
    // from making it again.
    static void SetUpTestSuite() {
        if (!speech_audio) speech_audio = new Speech(MakeSpeech());
    }
};

// The cases show the exit codes: 2 for a malformed command line, 1 for a runtime failure such as
// an unreadable accounts file or a port that cannot be bound.
TEST_F(CloudServiceProgram, HelpAndBadOptions) {
    int status = -1;
    std::string usage = testsupport::RunAndCapture({"./cloud_service", "--help"}, &status);
    EXPECT_EQ(status, 0);
    for (const char* option : {"--port", "--accounts", "--model-dir", "--max-body-bytes", "/recognise"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    testsupport::TempDir dir;
    // Keys on the command line are readable by every user: there is no option for them.
    testsupport::WriteFile(dir / "open-accounts", "app:dev\n");
    std::filesystem::permissions(dir / "open-accounts", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
    const struct {
        std::vector<std::string> argv;
        int status;
        std::string cause;
    } cases[] = {
        {{"./cloud_service", "--port", "70000"}, 2, "--port needs a number"},
        {{"./cloud_service", "--account", "app:dev"}, 2, "unknown option: --account"},
        {{"./cloud_service", "--accounts", (dir / "open-accounts").string()}, 1,
         "may be read or changed by other users (mode 0644)"},
        {{"./cloud_service", "--accounts", (dir / "none").string()}, 1, "cannot be read"},
        {{"./cloud_service", "--max-body-bytes", "0"}, 2, "--max-body-bytes needs a number"},
        {{"./cloud_service", "--listen"}, 2, "unknown option"},
    };
    for (const auto& c : cases) {
        testsupport::ChildProcess bad(c.argv, {}, (dir / "bad.txt").string());
        EXPECT_EQ(bad.wait(30s), c.status) << c.cause;
        // The expected cause must appear in the child's output, and on failure that output is
        // printed.
        EXPECT_NE(ReadFile(dir / "bad.txt").find(c.cause), std::string::npos) << ReadFile(dir / "bad.txt");
    }
    // taken holds the port while the child tries to listen on it, so the bind must fail.
    testsupport::ReservedPort taken;
    testsupport::ChildProcess busy({"./cloud_service", "--port", std::to_string(taken.port())}, {},
                                   (dir / "busy.txt").string());
    EXPECT_EQ(busy.wait(30s), 1);
    EXPECT_NE(ReadFile(dir / "busy.txt").find("cannot listen on 127.0.0.1:"), std::string::npos);
}

TEST_F(CloudServiceProgram, RecognizesSpeechInEveryAudioFormat) {
    Service service;
    ASSERT_GT(service.port(), 0) << service.Log();
    const std::vector<int16_t>& at16k = speech_audio->at16k;
    // Every 16 kHz format must yield the whole sentence.
    for (const auto& [format, body] : std::vector<std::pair<std::string, std::string>>{
             {"pcm16k16bit", LittleEndian(at16k)},
             {"alaw16k8bit", Encoded("alaw", at16k, 16000)},
             {"ulaw16k8bit", Encoded("ulaw", at16k, 16000)},
             {"speex", Encoded("speex", at16k, 16000)},
             {"opus", Encoded("opus", at16k, 16000)}}) {
        Reply reply = Recognise(service.port(), std::string(kFreeTalk) + ",audioformat=" + format, body);
        EXPECT_EQ(reply.status, 200) << format;
        EXPECT_EQ(reply.res_code, "Success") << format;
        EXPECT_EQ(reply.count, 1) << format;
        EXPECT_TRUE(HeardTheSentence(reply.text)) << format << ": " << reply.text;
    }

    // The English model is a wideband one: telephone-band audio loses words in it. So 8 kHz
    // audio is held to what the same recognizer hears from the same samples at 16 kHz here.
    std::string error;
    std::unique_ptr<speech::PocketSphinxRecognizer> local = speech::PocketSphinxRecognizer::Load(
        {std::filesystem::path(speech::kDefaultModelRoot) / "en-us" / "en-us",
         std::filesystem::path(speech::kDefaultModelRoot) / "en-us" / "en-us.lm.bin",
         std::filesystem::path(speech::kDefaultModelRoot) / "en-us" / "cmudict-en-us.dict"},
        &error);
    ASSERT_TRUE(local) << error;
    // Upsamples 8 kHz samples back to 16 kHz and runs the local recognizer on them. An empty input
    // gives an empty string, which the ASSERT below rejects.
    auto heard_at_16k = [&](const std::vector<int16_t>& at8k) {
        if (at8k.empty()) return std::string();
        std::vector<int16_t> at16k;
        EXPECT_TRUE(speech::Resample(at8k, 8000, 16000, &at16k, &error)) << error;
        return local->Recognize(at16k).text;
    };
    const std::string alaw8 = Encoded("alaw", speech_audio->at8k, 8000);
    const std::string ulaw8 = Encoded("ulaw", speech_audio->at8k, 8000);
    // Decodes each a-law or µ-law byte with the engine's own table, so the expected text comes
    // from the same quantized samples the service decodes, not from the clean 8 kHz audio.
    auto expanded = [](const std::string& bytes, int16_t (*expand)(uint8_t)) {
        std::vector<int16_t> samples;
        for (char c : bytes) samples.push_back(expand(static_cast<uint8_t>(c)));
        return samples;
    };
    const struct {
        const char* format;
        std::string body;
        std::string expected;
    } narrow[] = {
        {"pcm8k16bit", LittleEndian(speech_audio->at8k), heard_at_16k(speech_audio->at8k)},
        {"alaw8k8bit", alaw8, heard_at_16k(expanded(alaw8, kwo::AlawToLinear))},
        {"ulaw8k8bit", ulaw8, heard_at_16k(expanded(ulaw8, kwo::UlawToLinear))},
    };
    for (const auto& c : narrow) {
        // An empty expectation would let an empty reply pass, so it stops the test instead.
        ASSERT_NE(c.expected, "") << c.format;
        Reply reply = Recognise(service.port(), std::string(kFreeTalk) + ",audioformat=" + c.format, c.body);
        EXPECT_EQ(reply.res_code, "Success") << c.format;
        EXPECT_EQ(reply.text, c.expected) << c.format;
    }
    // The music and poi keys and the English variants are free talk in English too.
    for (const char* capkey : {"asr.cloud.freetalk.music", "asr.cloud.freetalk.poi", "asr.cloud.freetalk.english"}) {
        Reply reply = Recognise(service.port(), std::string("audioformat=pcm16k16bit,index=-1,capkey=") + capkey,
                                LittleEndian(speech_audio->at16k));
        EXPECT_TRUE(HeardTheSentence(reply.text)) << capkey << ": " << reply.res_code << " " << reply.text;
    }
    // The log says what was asked and how it ended, never what was said.
    const std::string log = service.Log();
    // The log line has the form "Result: capkey, format" with no recognized words; "tomorrow" must
    // be absent from the whole log.
    EXPECT_NE(log.find("Success: asr.cloud.freetalk, ulaw8k8bit"), std::string::npos) << log;
    EXPECT_EQ(log.find("tomorrow"), std::string::npos) << log;
}

// Each refusal is still HTTP 200, with the reason in ResCode and no ResultCount element, so count
// stays -1.
TEST_F(CloudServiceProgram, RefusesWithAnErrorCode) {
    Service service;
    ASSERT_GT(service.port(), 0) << service.Log();
    const std::string speech16 = LittleEndian(speech_audio->at16k);
    const std::string pcm = std::string(kFreeTalk) + ",audioformat=pcm16k16bit";
    const struct {
        const char* what;
        std::string config;
        Signature signature;
        const char* code;
    } cases[] = {
        {"no app key", pcm, {"", kDeveloperKey}, "AppKeyInvalid"},
        {"unknown app key", pcm, {"stranger", kDeveloperKey}, "AppKeyInvalid"},
        {"no session key", pcm, {kAppKey, ""}, "SessionKeyInvalid"},
        {"wrong developer key", pcm, {kAppKey, "secret"}, "SessionKeyInvalid"},
        {"another account's key", pcm, {"other", kDeveloperKey}, "SessionKeyInvalid"},
        {"date six minutes late", pcm, {kAppKey, kDeveloperKey, 360s}, "RequestDateInvalid"},
        {"date six minutes early", pcm, {kAppKey, kDeveloperKey, -360s}, "RequestDateInvalid"},
        {"uyghur", "audioformat=pcm16k16bit,index=-1,capkey=asr.cloud.freetalk.uyghur", {}, "LanguageNotSupported"},
        {"taiwan", "audioformat=pcm16k16bit,index=-1,capkey=asr.cloud.freetalk.taiwan", {}, "LanguageNotSupported"},
        {"kazak", "audioformat=pcm16k16bit,index=-1,capkey=asr.cloud.freetalk.kazak", {}, "LanguageNotSupported"},
        {"unknown capability", "audioformat=pcm16k16bit,capkey=asr.cloud.sing", {}, "CapKeyInvalid"},
        {"broken task config", "audioformat", {}, "TaskConfigInvalid"},
        {"unknown format", std::string(kFreeTalk) + ",audioformat=mp3", {}, "AudioFormatInvalid"},
    };
    for (const auto& c : cases) {
        Reply reply = Recognise(service.port(), c.config, speech16, c.signature);
        EXPECT_EQ(reply.status, 200) << c.what;
        EXPECT_EQ(reply.res_code, c.code) << c.what;
        EXPECT_EQ(reply.count, -1) << c.what;
    }
    EXPECT_NE(service.Log().find("LanguageNotSupported: asr.cloud.freetalk.kazak: no recognition model for kazak"),
              std::string::npos)
        << service.Log();
}

TEST_F(CloudServiceProgram, BadBodiesAndVanishingClientsLeaveItServing) {
    // A body limit just above the 16 kHz speech lets the tests below go one byte over it with
    // Head.
    Service service({"--max-body-bytes", "400000"});
    const int port = service.port();
    ASSERT_GT(port, 0) << service.Log();
    const std::string pcm = std::string(kFreeTalk) + ",audioformat=pcm16k16bit";

    // An empty body and a three-byte body are both refused as audio.
    EXPECT_EQ(Recognise(port, pcm, "").res_code, "AudioInvalid");
    EXPECT_EQ(Recognise(port, pcm, "odd").res_code, "AudioInvalid");
    // Noise is audio too: it gets a reply, whatever it is taken for.
    std::mt19937 noise(7);
    std::string garbage(32000, '\0');
    for (char& c : garbage) c = static_cast<char>(noise());
    EXPECT_EQ(Recognise(port, pcm, garbage).res_code, "Success");
    // A body over the limit is skipped unread and refused.
    EXPECT_EQ(RawExchange(port, Head(port, 400001), std::string(400001, '\x01'), true).substr(0, 12), "HTTP/1.1 413");
    // A client that sends half its body and leaves; one that leaves before its answer.
    RawExchange(port, Head(port, 64000), std::string(1000, '\x01'), false);
    // Sends a whole 32000-byte body but closes without reading the reply.
    RawExchange(port, Head(port, 32000), std::string(32000, '\x01'), false);

    Reply reply = Recognise(port, pcm, LittleEndian(speech_audio->at16k));
    EXPECT_EQ(reply.res_code, "Success");
    // The half body was not taken for audio: only the whole one was recognized.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return service.Log().find("body refused after 1000 bytes, status 400") != std::string::npos; }, 60s))
        << service.Log();
    // No log line for a recognition of 1000 bytes means the partial body never reached the
    // recognizer.
    EXPECT_EQ(service.Log().find("pcm16k16bit, 1000 bytes"), std::string::npos) << service.Log();
    EXPECT_TRUE(HeardTheSentence(reply.text)) << reply.text;
    EXPECT_TRUE(service.process().running());
}

TEST_F(CloudServiceProgram, EightClientsAtOnceAllHearTheirAnswer) {
    Service service;
    ASSERT_GT(service.port(), 0) << service.Log();
    // Encoded once here, before any thread starts, so the static codec in Encoded is not shared
    // between threads.
    const std::string body = Encoded("alaw", speech_audio->at16k, 16000);
    std::vector<Reply> replies(8);
    std::vector<std::thread> clients;
    for (Reply& reply : replies)
        clients.emplace_back([&, port = service.port()] {
            reply = Recognise(port, std::string(kFreeTalk) + ",audioformat=alaw16k8bit", body);
        });
    for (std::thread& client : clients) client.join();
    for (const Reply& reply : replies) {
        EXPECT_EQ(reply.res_code, "Success");
        EXPECT_TRUE(HeardTheSentence(reply.text)) << reply.text;
    }
}

// A framed Speex or Opus stream cut after every `frames` frames (2-byte length, packet), as
// the engine's pieces are whole frames.
std::vector<std::string> FramePieces(const std::string& stream, int frames) {
    std::vector<std::string> pieces;
    size_t at = 0, start = 0;
    int count = 0;
    while (at + 2 <= stream.size()) {
        // The high byte comes first: 0x01 0x2C is 300, so at moves on by 302.
        at += 2 + ((static_cast<uint8_t>(stream[at]) << 8) | static_cast<uint8_t>(stream[at + 1]));
        if (++count == frames) {
            pieces.push_back(stream.substr(start, at - start));
            start = at;
            count = 0;
        }
    }
    if (start < stream.size()) pieces.push_back(stream.substr(start));
    return pieces;
}

TEST_F(CloudServiceProgram, RealTimePiecesSentAtOnceMakeOneUtterance) {
    Service service;
    ASSERT_GT(service.port(), 0) << service.Log();
    const std::string pcm = LittleEndian(speech_audio->at16k);
    std::vector<std::string> pcm_pieces;
    // 9600 bytes is 4800 samples, 0.3 s at 16 kHz; the last piece may be shorter.
    for (size_t at = 0; at < pcm.size(); at += 9600) pcm_pieces.push_back(pcm.substr(at, 9600));
    const struct {
        const char* format;
        std::vector<std::string> pieces;
    } cases[] = {
        {"pcm16k16bit", pcm_pieces},
        {"speex", FramePieces(Encoded("speex", speech_audio->at16k, 16000), 15)},
        {"opus", FramePieces(Encoded("opus", speech_audio->at16k, 16000), 15)},
    };
    int utterance = 0;
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.pieces.size());
        ASSERT_GT(n, 3) << c.format;
        // The case counter makes identify 42421, 42422 and 42423, so each format's pieces form a
        // separate utterance.
        const std::string config = std::string("capkey=asr.cloud.freetalk,realtime=yes,audioformat=") + c.format +
                                   ",identify=4242" + std::to_string(++utterance) + ",index=";
        // Every piece on its own connection at once, the last one started first.
        std::vector<Reply> replies(static_cast<size_t>(n));
        std::vector<std::thread> clients;
        // Pieces 1 to n-1 carry their own index, and the last carries -n, which gives the count.
        // Starting the last first means the service must wait for the earlier pieces and order
        // them by index.
        for (int i = n; i >= 1; --i)
            clients.emplace_back([&, i] {
                replies[static_cast<size_t>(i - 1)] =
                    Recognise(service.port(), config + std::to_string(i == n ? -i : i), c.pieces[i - 1]);
            });
        for (std::thread& client : clients) client.join();
        // Only the last reply carries the result: earlier pieces get InProgress, their own index
        // and no token.
        for (int i = 1; i < n; ++i) {
            EXPECT_EQ(replies[i - 1].res_code, "InProgress") << c.format << " piece " << i;
            EXPECT_EQ(replies[i - 1].index, i) << c.format;
            EXPECT_EQ(replies[i - 1].token, "") << c.format;
        }
        const Reply& last = replies.back();
        EXPECT_EQ(last.res_code, "Success") << c.format << "\n" << service.Log();
        EXPECT_EQ(last.index, n) << c.format;
        EXPECT_NE(last.token, "") << c.format;
        EXPECT_TRUE(HeardTheSentence(last.text)) << c.format << ": " << last.text;
    }
    // A last piece whose earlier pieces never come is refused once its wait is over.
    Reply alone = Recognise(service.port(), "capkey=asr.cloud.freetalk,realtime=yes,identify=77,index=-3", pcm_pieces[0]);
    EXPECT_EQ(alone.res_code, "PiecesMissing");
    EXPECT_NE(service.Log().find("pieces 1,2 still missing after 10000 ms"), std::string::npos) << service.Log();
}

// grammarlen tells the service how many trailing body bytes are grammar; the audio comes before
// them.
std::string GrammarConfig(const std::string& type, size_t length) {
    return "audioformat=pcm16k16bit,capkey=asr.cloud.grammar,grammartype=" + type +
           ",grammarlen=" + std::to_string(length) + ",identify=77,index=-1,mode=grammar";
}

TEST_F(CloudServiceProgram, GrammarModeHearsAPhraseOfTheGrammar) {
    Service service;
    ASSERT_GT(service.port(), 0) << service.Log();
    const std::string speech16 = LittleEndian(speech_audio->at16k);
    const std::string jsgf = "#JSGF V1.0;\ngrammar calls;\npublic <call> = please call me (tomorrow | today)"
                             " (morning | evening) | open the door;\n";
    const std::string words = "open the door\nPlease call me tomorrow morning\nturn off the light\n";
    // Both grammars contain the sentence. The word list has it capitalized, yet the reply is
    // expected in lowercase.
    for (const auto& [type, grammar] : {std::pair{"jsgf", jsgf}, std::pair{"wordlist", words}}) {
        Reply reply = Recognise(service.port(), GrammarConfig(type, grammar.size()), speech16 + grammar);
        EXPECT_EQ(reply.res_code, "Success") << type;
        EXPECT_EQ(reply.text, "please call me tomorrow morning") << type;
        EXPECT_FALSE(reply.token.empty()) << type;
    }
    const std::string unknown_word = "#JSGF V1.0;\ngrammar g;\npublic <a> = open the qwzxvbnmk;\n";
    const std::string junk = "please call me tomorrow";
    const struct {
        std::string config, body;
        const char* code;
    } refused[] = {
        {GrammarConfig("jsgf", unknown_word.size()), speech16 + unknown_word, "GrammarInvalid"},
        {GrammarConfig("jsgf", junk.size()), speech16 + junk, "GrammarInvalid"},
        {GrammarConfig("wordlist", 6), speech16 + "a | b\n", "GrammarInvalid"},
        {"audioformat=pcm16k16bit,capkey=asr.cloud.grammar,grammarid=3,grammartype=id,index=-1", speech16,
         "GrammarTypeNotSupported"},
        {GrammarConfig("jsgf", speech16.size() * 2), speech16, "GrammarLengthInvalid"},
    };
    for (const auto& c : refused) {
        Reply reply = Recognise(service.port(), c.config, c.body);
        EXPECT_EQ(reply.res_code, c.code) << c.config;
    }
    // The parser's complaint is the cause in the log; the service still hears free talk.
    EXPECT_NE(service.Log().find("qwzxvbnmk"), std::string::npos) << service.Log();
    EXPECT_TRUE(HeardTheSentence(Recognise(service.port(), std::string(kFreeTalk), speech16).text));
}

TEST_F(CloudServiceProgram, DialogContextComesBackWithTheNextTurn) {
    Service service;
    ASSERT_GT(service.port(), 0) << service.Log();
    const std::string speech16 = LittleEndian(speech_audio->at16k);
    // context_len tells how many trailing body bytes are context from the previous reply; the
    // first turn sends 0.
    const std::string config = "audioformat=pcm16k16bit,capkey=asr.cloud.dialog,identify=5,index=-1,context_len=";
    Reply first = Recognise(service.port(), config + "0", speech16);
    EXPECT_EQ(first.res_code, "Success");
    EXPECT_TRUE(HeardTheSentence(first.text)) << first.text;
    ASSERT_TRUE(first.context.starts_with("turn=1;heard=")) << first.context;

    // The second turn sends the first reply's context back after the audio, with its exact length.
    Reply second = Recognise(service.port(), config + std::to_string(first.context.size()), speech16 + first.context);
    EXPECT_EQ(second.res_code, "Success");
    EXPECT_TRUE(HeardTheSentence(second.text)) << second.text;
    EXPECT_TRUE(second.context.starts_with("turn=2;heard=")) << second.context;
    // The logged count is the byte length of the first turn's text, which the service took back
    // out of the context.
    EXPECT_NE(service.Log().find("dialog turn 2 after " + std::to_string(first.text.size()) + " bytes of words"),
              std::string::npos)
        << service.Log();

    // "turn=1;x" is 8 bytes, so the 9 bytes taken as context include the last audio byte, and they
    // are refused.
    EXPECT_EQ(Recognise(service.port(), config + "9", speech16 + "turn=1;x").res_code, "ContextInvalid");
    // A context_len that is not a number gets a code of its own.
    EXPECT_EQ(Recognise(service.port(), config + "many", speech16).res_code, "ContextLengthInvalid");
}

TEST_F(CloudServiceProgram, ConfirmsTheTokensOfItsReplies) {
    Service service({"--max-body-bytes", "400000"});
    ASSERT_GT(service.port(), 0) << service.Log();
    const int port = service.port();
    Reply recognized = Recognise(port, std::string(kFreeTalk), LittleEndian(speech_audio->at16k));
    ASSERT_FALSE(recognized.token.empty()) << recognized.res_code;
    // Encoded as the engine encodes: all but letters and digits as %XX.
    auto encoded = [](const std::string& text) {
        std::string out;
        char hex[4];
        for (unsigned char c : text) {
            if (std::isalnum(c)) {
                out += static_cast<char>(c);
            } else {
                // "%%%02X" writes a percent sign and two uppercase hex digits, such as ',' to
                // "%2C"; hex[4] holds those three characters and the terminator.
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
        return out;
    };
    const std::string token = encoded(recognized.token);
    const struct {
        std::string body;
        Signature signature;
        const char* code;
    } cases[] = {
        {"Result_Token=" + token + "&confirm_text=" + encoded("call me, tomorrow"), {}, "Success"},
        {"Result_Token=" + token + "&confirm_text=call%2cme", {}, "Success"},
        {"Result_Token=" + token + "&confirm_text=x", {kAppKey, "secret"}, "SessionKeyInvalid"},
        {"Result_Token=00000000%2D1&confirm_text=x", {}, "ResultTokenInvalid"},
        {"Result_Token=" + token, {}, "ConfirmBodyInvalid"},
    };
    for (const auto& c : cases) {
        // An empty config leaves out x-task-config; confirmation is still signed and checked by
        // account.
        Reply reply = Post(port, "/ConfirmResult", "", c.body, c.signature);
        EXPECT_EQ(reply.status, 200) << c.body;
        EXPECT_EQ(reply.res_code, c.code) << c.body;
    }
    // The decoded text arrived (17 bytes, not the 23 sent), and only its length was logged.
    const std::string log = service.Log();
    EXPECT_NE(log.find("confirmed token " + recognized.token + ", 17 bytes of text"), std::string::npos) << log;
    EXPECT_NE(log.find("confirmed token " + recognized.token + ", 7 bytes of text"), std::string::npos) << log;
    EXPECT_EQ(log.find("tomorrow"), std::string::npos) << log;
    // A body over the limit is refused like one for /recognise.
    std::string head = "POST /ConfirmResult HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 400001\r\n\r\n";
    EXPECT_EQ(RawExchange(port, head, std::string(400001, 'a'), true).substr(0, 12), "HTTP/1.1 413");
}

TEST_F(CloudServiceProgram, EndsCleanlyOnTerminate) {
    Service service;
    const int port = service.port();
    ASSERT_GT(port, 0) << service.Log();
    // SIGTERM must end the service with exit status 0, log "stopping" and close the listening
    // port.
    kill(service.process().pid(), SIGTERM);
    EXPECT_EQ(service.process().wait(60s), 0);
    EXPECT_NE(service.Log().find("stopping"), std::string::npos) << service.Log();
    EXPECT_FALSE(testsupport::TcpPortOpen(port));
}

}  // namespace
