// The speech service as Parlomo meets it: the real program, over TCP on loopback, with
// speech made by espeak-ng at test time standing in for the microphone.
#include <json/json.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <memory>
#include <thread>

#include "outside/speech_recognizer/english_model.h"
#include "outside/speech_recognizer/pocketsphinx_recognizer.h"
#include "outside/speech_recognizer/resample.h"
#include "outside/speech_recognizer/wav_file.h"
#include "outside/speech_service/piece_recognition.h"
#include "outside/speech_service/tests/service_client.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/nobody_child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::ReadFile;

constexpr const char* kSentence = "please call me tomorrow morning";

void WriteSilentWav(const std::filesystem::path& path, int seconds) {
    const uint32_t rate = 16000, data_bytes = rate * 2 * static_cast<uint32_t>(seconds);
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string wav = "RIFF" + le32(36 + data_bytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
                      le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data_bytes) + std::string(data_bytes, '\0');
    testsupport::WriteFile(path, wav);
}

void Speak(const std::string& text, const std::filesystem::path& path) {
    // A female voice at a moderate rate is what the en-us model hears best from espeak-ng.
    const std::string bare = path.string() + ".bare.wav";
    int status = -1;
    testsupport::RunAndCapture({"espeak-ng", "-v", "en-us+f2", "-s", "140", "-w", bare, text}, &status);
    ASSERT_EQ(status, 0) << "espeak-ng failed";
    // A microphone hears a moment of room before and after the words; the decoder needs it.
    testsupport::RunAndCapture({"sox", bare, path.string(), "pad", "0.3", "0.3"}, &status);
    ASSERT_EQ(status, 0) << "sox failed";
}

// Sentences with 800 ms of quiet between them, as one dictation.
void SpeakWithPauses(const std::vector<std::string>& sentences, const std::filesystem::path& path) {
    std::vector<std::string> sox = {"sox"};
    const std::string pause = path.string() + ".pause.wav";
    int status = -1;
    for (size_t i = 0; i < sentences.size(); ++i) {
        const std::string bare = path.string() + "." + std::to_string(i) + ".wav";
        testsupport::RunAndCapture({"espeak-ng", "-v", "en-us+f2", "-s", "140", "-w", bare, sentences[i]}, &status);
        ASSERT_EQ(status, 0) << "espeak-ng failed";
        if (i == 0) {
            // Quiet in the format espeak-ng writes (22050 Hz mono 16-bit).
            testsupport::RunAndCapture({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", pause, "trim", "0", "0.8"}, &status);
            ASSERT_EQ(status, 0) << "sox failed";
        } else {
            sox.push_back(pause);
        }
        sox.push_back(bare);
    }
    sox.insert(sox.end(), {path.string(), "pad", "0.3", "0.3"});
    testsupport::RunAndCapture(sox, &status);
    ASSERT_EQ(status, 0) << "sox failed";
}

// Audio shared by the suite, made once.
struct Audio {
    testsupport::TempDir dir;
    std::filesystem::path speech = dir / "speech.wav";           // espeak-ng's 22050 Hz mono
    std::filesystem::path stereo = dir / "speech-stereo.wav";    // 44.1 kHz stereo
    std::filesystem::path long_speech = dir / "long-speech.wav";
    std::filesystem::path dictation = dir / "dictation.wav";      // three sentences with pauses
    std::filesystem::path silence = dir / "silence.wav";
};
Audio* audio = nullptr;

// One speech_service on a free port; killed with the object.
class Service {
public:
    explicit Service(std::vector<std::string> options) : port_(testsupport::FreeTcpPort()) {
        static std::atomic<int> runs{0};
        log_ = audio->dir / ("service-" + std::to_string(++runs) + ".log");
        std::vector<std::string> argv = {"./speech_service", "--port", std::to_string(port_)};
        argv.insert(argv.end(), options.begin(), options.end());
        // The progress lines of verbose level 1 let the tests wait on what the service did
        // instead of on the clock.
        process_ = std::make_unique<testsupport::ChildProcess>(argv, std::vector<std::string>{"GLOG_v=1"},
                                                               log_.string());
        up_ = testsupport::WaitUntil([this] { return testsupport::TcpPortOpen(port_); });
    }

    int port() const { return port_; }
    pid_t pid() const { return process_->pid(); }
    bool up() const { return up_; }
    bool running() { return process_->running(); }
    std::string Log() const { return ReadFile(log_); }
    bool WaitForLog(const std::string& text) {
        return testsupport::WaitUntil([&] { return Log().find(text) != std::string::npos; });
    }

    std::optional<std::string> Send(const std::string& text, size_t max_reply = 10000) {
        return testsupport::TcpExchange(port_, text, max_reply);
    }
    // The press and release of the voice key, as the program sends them.
    std::optional<std::string> Dictate(const std::string& token, const std::string& language = "en_US") {
        if (Send("start|" + language, 100) != std::string()) return std::nullopt;
        return Send("stop|" + token + "|" + language);
    }

private:
    int port_;
    std::filesystem::path log_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    bool up_ = false;
};

struct Reply {
    std::string token;
    std::string text;
};

std::optional<Reply> ParseReply(const std::string& bytes) {
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors) || !root.isObject())
        return std::nullopt;
    if (!root.isMember("token") || !root.isMember("text")) return std::nullopt;
    return Reply{root["token"].asString(), root["text"].asString()};
}

bool Contains(const std::string& text, const std::string& word) { return text.find(word) != std::string::npos; }

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}


// How another user's command fared, told by a child process that became the user nobody.
enum class ForeignOutcome {
    kClosedUnanswered = 0,  // the service closed the connection without a byte of reply
    kAnswered = 1,
    kNotClosed = 2,  // neither reply nor close within the bound
    kNoConnection = 3,
    kStillRunning = 4,  // the child did not end within the bound
    kNotNobody = 99,    // the child could not change its user
};

void PrintTo(ForeignOutcome outcome, std::ostream* out) {
    switch (outcome) {
    case ForeignOutcome::kClosedUnanswered: *out << "closed unanswered"; return;
    case ForeignOutcome::kAnswered: *out << "answered"; return;
    case ForeignOutcome::kNotClosed: *out << "neither answered nor closed"; return;
    case ForeignOutcome::kNoConnection: *out << "no connection"; return;
    case ForeignOutcome::kStillRunning: *out << "child still running"; return;
    case ForeignOutcome::kNotNobody: *out << "child could not become nobody"; return;
    }
    *out << "child status " << static_cast<int>(outcome);
}

// Sends `command` to the service as the user nobody (only root can) and waits for the
// service's reply or close. The child ends by itself; it is waited for, not timed.
ForeignOutcome CommandAsNobody(int port, const std::string& command) {
    testsupport::NobodyChild child([port, &command] {
        int fd = testsupport::ConnectLoopback(port);
        if (fd < 0) return 3;
        timeval bound{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        // The service may close before the command is even sent; the close is what counts.
        send(fd, command.data(), command.size(), MSG_NOSIGNAL);
        char byte;
        ssize_t n;
        do {
            n = recv(fd, &byte, 1, 0);
        } while (n < 0 && errno == EINTR);
        // Closing with the command still unread makes the close a reset.
        if (n == 0 || (n < 0 && (errno == ECONNRESET || errno == EPIPE))) return 0;
        return n > 0 ? 1 : 2;
    });
    if (!child.started()) return ForeignOutcome::kNoConnection;
    int status = child.Wait(std::chrono::seconds(90));
    if (status < 0) return ForeignOutcome::kStillRunning;
    return static_cast<ForeignOutcome>(status >= 128 ? 4 : status);
}

class SpeechServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        audio = new Audio;
        Speak(kSentence, audio->speech);
        std::string long_text;
        for (int i = 0; i < 5; ++i) long_text += std::string(kSentence) + ". ";
        Speak(long_text, audio->long_speech);
        int status = -1;
        testsupport::RunAndCapture(
            {"sox", audio->speech.string(), "-r", "44100", "-c", "2", audio->stereo.string()}, &status);
        ASSERT_EQ(status, 0) << "sox failed";
        WriteSilentWav(audio->silence, 2);
        SpeakWithPauses({kSentence, "the weather will be warm and sunny this afternoon", "open the window"},
                        audio->dictation);
    }
    static void TearDownTestSuite() {
        delete audio;
        audio = nullptr;
    }
};

TEST_F(SpeechServiceTest, RecognizesSpeechAndEchoesTheToken) {
    struct Case {
        std::filesystem::path file;
        std::string language;
        std::string token;
        bool debug_text;  // the words in the log too
    };
    const Case cases[] = {
        {audio->speech, "en_US", "1712345678", false},
        {audio->stereo, "en_GB", "4294967295", false},  // other English codes share the model; any rate and layout
        {audio->speech, "en_IN", "0042", true},         // the token comes back exactly as sent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " " + c.language);
        std::vector<std::string> options = {"--wav", c.file.string(), "--wav-at-once"};
        if (c.debug_text) options.push_back("--debug-text");
        Service service(options);
        ASSERT_TRUE(service.up());
        std::optional<std::string> bytes = service.Dictate(c.token, c.language);
        ASSERT_TRUE(bytes.has_value());
        std::optional<Reply> reply = ParseReply(*bytes);
        ASSERT_TRUE(reply.has_value()) << "reply: " << *bytes;
        EXPECT_EQ(reply->token, c.token);
        EXPECT_TRUE(Contains(reply->text, "call") && Contains(reply->text, "tomorrow")) << reply->text;
        EXPECT_TRUE(service.WaitForLog("stop " + c.token + " " + c.language + ": heard " +
                                       std::to_string(reply->text.size()) + " bytes of text"));
        // The words are the user's: logged only when asked to for debugging.
        EXPECT_EQ(Contains(service.Log(), reply->text), c.debug_text) << service.Log();
        // The recording was handed over; a second stop has nothing to recognize.
        EXPECT_EQ(service.Send("stop|" + c.token + "|" + c.language), "0");
    }
}

TEST_F(SpeechServiceTest, ServesOnlyItsOwnUser) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can start a process of another user";
    Service service({"--wav", audio->speech.string(), "--wav-at-once"});
    ASSERT_TRUE(service.up());
    const std::string refused = "refused unread, it comes from user 65534, and this service serves user 0 only";

    // Another user's start records nothing.
    EXPECT_EQ(CommandAsNobody(service.port(), "start|en_US"), ForeignOutcome::kClosedUnanswered);
    EXPECT_TRUE(service.WaitForLog(refused));
    EXPECT_EQ(service.Send("stop|19|en_US"), "0");
    EXPECT_TRUE(service.WaitForLog("stop 19 en_US: no recording was running"));

    // Another user's stop neither reads the owner's words nor takes their recording.
    ASSERT_EQ(service.Send("start|en_US", 100), "");
    EXPECT_EQ(CommandAsNobody(service.port(), "stop|20|en_US"), ForeignOutcome::kClosedUnanswered);
    std::optional<Reply> reply = ParseReply(service.Send("stop|21|en_US").value_or(""));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->token, "21");
    EXPECT_TRUE(Contains(reply->text, "tomorrow")) << reply->text;

    const std::string log = service.Log();
    EXPECT_EQ(CountOf(log, refused), 2) << log;
    EXPECT_FALSE(Contains(log, "stop 20 ")) << log;
}

// A client must keep its end open until the service answers or closes it: the owner of a
// closed end cannot be told, so its command is refused unread, and the log says why.
TEST_F(SpeechServiceTest, AStartFromAClientThatClosedAtOnceIsRefusedWithTheReason) {
    Service service({"--wav", audio->speech.string(), "--wav-at-once"});
    ASSERT_TRUE(service.up());
    // Stopped, the service cannot take the connection before the client has left.
    ASSERT_EQ(kill(service.pid(), SIGSTOP), 0);
    const std::optional<std::string> sent = testsupport::TcpExchange(service.port(), "start|en_US", 0);
    ASSERT_EQ(kill(service.pid(), SIGCONT), 0);
    ASSERT_EQ(sent, "");
    EXPECT_TRUE(service.WaitForLog("refused unread, the client closed its end before its user could be told (a "
                                   "client must keep its connection open until the service answers or closes it)"))
        << service.Log();
    EXPECT_EQ(service.Send("stop|9|en_US"), "0");
    EXPECT_TRUE(service.WaitForLog("stop 9 en_US: no recording was running"));
}

TEST_F(SpeechServiceTest, AnswersZeroWhenNothingWasSaid) {
    Service service({"--wav", audio->silence.string(), "--wav-at-once"});
    ASSERT_TRUE(service.up());
    EXPECT_EQ(service.Send("stop|5|en_US"), "0") << "stop without start";
    EXPECT_EQ(service.Dictate("6"), "0") << "silence";

    // stop_quick drops the recording: the next stop has none. It has no answer; the client
    // waits for the service to close the connection, since one that leaves at once may be
    // gone before the service can tell whose it was, and is refused.
    ASSERT_EQ(service.Send("start|en_US", 100), "");
    ASSERT_EQ(service.Send("stop_quick", 100), "");
    ASSERT_TRUE(service.WaitForLog("stop_quick: recording dropped"));
    EXPECT_EQ(service.Send("stop|7|en_US"), "0");
}

TEST_F(SpeechServiceTest, StopQuickDropsSpeech) {
    Service service({"--wav", audio->speech.string(), "--wav-at-once"});
    ASSERT_TRUE(service.up());
    ASSERT_EQ(service.Send("start|en_US", 100), "");
    ASSERT_EQ(service.Send("stop_quick", 100), "");
    ASSERT_TRUE(service.WaitForLog("stop_quick: recording dropped"));
    EXPECT_EQ(service.Send("stop|8|en_US"), "0");
}

TEST_F(SpeechServiceTest, AnswersOneWhenItCannotRecognize) {
    {
        // No model for the language: a failure, never English guesses.
        Service service({"--wav", audio->speech.string(), "--wav-at-once"});
        ASSERT_TRUE(service.up());
        EXPECT_EQ(service.Send("de_DE", 100), "");
        EXPECT_EQ(service.Dictate("9", "de_DE"), "1");
        EXPECT_TRUE(service.WaitForLog("no recognition model for de_DE"));
    }
    {
        Service service({"--device", "no-such-capture-device"});
        ASSERT_TRUE(service.up());
        EXPECT_EQ(service.Dictate("10"), "1");
        EXPECT_TRUE(service.WaitForLog("cannot record"));
    }
    {
        Service service({"--wav", audio->speech.string(), "--wav-at-once", "--model-dir", "/nonexistent"});
        ASSERT_TRUE(service.up());
        EXPECT_EQ(service.Dictate("11"), "1");
        EXPECT_TRUE(service.WaitForLog("failed to load"));
    }
}

TEST_F(SpeechServiceTest, RefusesBadInputWithoutDisturbingTheRecording) {
    Service service({"--wav", audio->speech.string(), "--wav-at-once"});
    ASSERT_TRUE(service.up());
    ASSERT_EQ(service.Send("start|en_US", 100), "");
    const std::string bad_inputs[] = {
        "hello",
        "start|",
        "start|xx_XX",
        "STOP|1|en_US",
        "stop|12a|en_US",
        "stop||en_US",
        "stop|1|en_US|extra",
        "stop|123456789012345678901|en_US",
        "stop_quick now",
        "start|en_US\n",
        std::string("\xff\xfe\x00\x01garbage\x80", 13),
        std::string(2000, 'A'),
    };
    for (const std::string& input : bad_inputs) {
        SCOPED_TRACE(input.substr(0, 40));
        EXPECT_EQ(service.Send(input), "") << "refused input gets no answer";
    }
    std::optional<Reply> reply = ParseReply(service.Send("stop|12|en_US").value_or(""));
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(Contains(reply->text, "tomorrow")) << reply->text;
    EXPECT_TRUE(service.WaitForLog("refused, more than 1024 bytes"));
    EXPECT_TRUE(service.WaitForLog("refused \"hello\": unknown command"));
}

TEST_F(SpeechServiceTest, ServesOthersWhileAClientIsSlow) {
    // Long enough that a client held up behind a stuck one would fail on its receive
    // time-out instead of being served.
    Service service({"--wav", audio->speech.string(), "--wav-at-once", "--read-timeout-ms", "120000"});
    ASSERT_TRUE(service.up());
    speechtest::IdleClient silent(service.port(), "");
    speechtest::IdleClient half(service.port(), "stop|1");
    ASSERT_TRUE(silent.connected() && half.connected());
    std::optional<Reply> reply = ParseReply(service.Dictate("13").value_or(""));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->token, "13");
}

TEST_F(SpeechServiceTest, StartAndLanguageAreNotHeldUpByARecognition) {
    Service service({"--wav", audio->long_speech.string(), "--wav-at-once"});
    ASSERT_TRUE(service.up());
    ASSERT_EQ(service.Send("start|en_US", 100), "");
    std::atomic<bool> answered{false};
    std::optional<std::string> long_reply;
    std::thread stop([&] {
        long_reply = service.Send("stop|14|en_US");
        answered = true;
    });
    // The long recording takes seconds to decode; meanwhile a new press and a language
    // change go through.
    ASSERT_TRUE(service.WaitForLog("stop 14 en_US: recognizing"));
    EXPECT_EQ(service.Send("en_GB", 100), "");
    EXPECT_EQ(service.Send("start|en_GB", 100), "");
    EXPECT_FALSE(answered.load()) << "the recognition ended before the other commands were served";
    stop.join();
    std::optional<Reply> reply = ParseReply(long_reply.value_or(""));
    ASSERT_TRUE(reply.has_value()) << long_reply.value_or("(no reply)");
    EXPECT_TRUE(Contains(reply->text, "tomorrow")) << reply->text;
}

TEST_F(SpeechServiceTest, SurvivesClientsThatLeaveAndCrowds) {
    Service service({"--wav", audio->speech.string(), "--wav-at-once", "--max-connections", "8"});
    ASSERT_TRUE(service.up());

    // A client that sends stop and goes away before the answer, once the service has
    // taken its command.
    ASSERT_EQ(service.Send("start|en_US", 100), "");
    {
        speechtest::IdleClient leaving(service.port(), "stop|15|en_US");
        ASSERT_TRUE(leaving.connected());
        ASSERT_TRUE(service.WaitForLog("stop 15 en_US: recognizing"));
    }
    ASSERT_TRUE(service.WaitForLog("stop 15 en_US: heard"));

    // More clients at once than the service serves: each is answered or turned away.
    std::vector<std::thread> crowd;
    std::vector<std::string> replies(40);
    for (size_t i = 0; i < replies.size(); ++i)
        crowd.emplace_back([&, i] { replies[i] = service.Send("stop|" + std::to_string(i) + "|en_US").value_or("x"); });
    for (auto& t : crowd) t.join();
    for (const std::string& r : replies) EXPECT_TRUE(r == "0" || r.empty()) << r;

    EXPECT_TRUE(service.running());
    // The crowd's connections hold their slots for a moment after their answers, so a
    // dictation right after them may be turned away; once they are gone it is served.
    std::optional<Reply> reply;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            reply = ParseReply(service.Dictate("16").value_or(""));
            return reply.has_value();
        },
        std::chrono::seconds(120)));
    EXPECT_TRUE(Contains(reply->text, "tomorrow")) << reply->text;
}

// The seconds of audio the service said it recognizes for `what` ("stop 17 en_US").
std::optional<double> RecognizedSeconds(const std::string& log, const std::string& what) {
    const std::string marker = what + ": recognizing ";
    const size_t at = log.find(marker);
    if (at == std::string::npos) return std::nullopt;
    try {
        return std::stod(log.substr(at + marker.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TEST_F(SpeechServiceTest, FileAtRealTimePaceGivesAShortHoldOnlyTheBeginning) {
    Service service({"--wav", audio->speech.string()});
    ASSERT_TRUE(service.up());
    // At a sound card's pace a hold records no more than it lasted, however busy the machine
    // is; a file read at once would give all of it at the first stop.
    const auto pressed = std::chrono::steady_clock::now();
    std::optional<std::string> quick = service.Dictate("17");
    const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    ASSERT_TRUE(quick.has_value());
    std::optional<double> recorded = RecognizedSeconds(service.Log(), "stop 17 en_US");
    ASSERT_TRUE(recorded.has_value()) << service.Log();
    EXPECT_LE(*recorded, held + 0.1) << "held " << held << " s";

    // The first hold may have lasted the whole file on a busy machine: wait for this
    // recording's own end.
    const std::string played = "played to its end";
    const int played_before = CountOf(service.Log(), played);
    ASSERT_EQ(service.Send("start|en_US", 100), "");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CountOf(service.Log(), played) > played_before; }));
    const std::string whole = service.Send("stop|18|en_US").value_or("");
    std::optional<Reply> reply = ParseReply(whole);
    ASSERT_TRUE(reply.has_value()) << whole << "\n" << service.Log();
    EXPECT_TRUE(Contains(reply->text, "tomorrow")) << reply->text;
}

// The words the service must give for a WAVE file it heard whole: its pieces recognized
// one by one, here in the test with the same model.
std::string HeardAfterTheStop(const std::filesystem::path& wav) {
    speech::PcmAudio pcm;
    std::vector<int16_t> samples;
    std::string error;
    if (!speech::ReadWavFile(wav, &pcm, &error) ||
        !speech::ToRecognitionFormat(pcm.samples, pcm.channels, pcm.sample_rate, &samples, &error))
        return "(unreadable: " + error + ")";
    const std::filesystem::path folder = std::filesystem::path(speech::kDefaultModelRoot) / "en-us";
    std::unique_ptr<speech::PocketSphinxRecognizer> recognizer = speech::PocketSphinxRecognizer::Load(
        {folder / "en-us", folder / "en-us.lm.bin", folder / "cmudict-en-us.dict"}, &error);
    if (!recognizer) return "(no model: " + error + ")";
    return speech::RecognizeInPieces(recognizer.get(), samples).text;
}

TEST_F(SpeechServiceTest, HearsADictationWhileTheKeyIsHeldAndStopQuickDropsItMidway) {
    // At real-time pace, as from a microphone: the first sentences are heard while the file
    // still plays, and the reply holds the words of the whole recording heard after the stop.
    Service service({"--wav", audio->dictation.string()});
    ASSERT_TRUE(service.up());
    const std::string expected = HeardAfterTheStop(audio->dictation);
    ASSERT_TRUE(Contains(expected, "tomorrow")) << expected;
    const std::string heard_while_held = "s while recording";
    const std::string played = "played to its end";

    ASSERT_EQ(service.Send("start|en_US", 100), "");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CountOf(service.Log(), heard_while_held) >= 1; }, std::chrono::minutes(2)))
        << service.Log();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CountOf(service.Log(), played) >= 1; }, std::chrono::minutes(2)));
    std::optional<Reply> reply = ParseReply(service.Send("stop|31|en_US").value_or(""));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->text, expected);

    // Dropped once a piece was heard, before the file has played: nothing is left to stop,
    // and the next press is heard from its beginning with the same words.
    const int heard_before = CountOf(service.Log(), heard_while_held);
    ASSERT_EQ(service.Send("start|en_US", 100), "");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CountOf(service.Log(), heard_while_held) > heard_before; },
                                       std::chrono::minutes(2)));
    ASSERT_EQ(service.Send("stop_quick", 100), "");
    ASSERT_TRUE(service.WaitForLog("stop_quick: recording dropped"));
    EXPECT_EQ(service.Send("stop|32|en_US"), "0");

    const int played_before = CountOf(service.Log(), played);
    ASSERT_EQ(service.Send("start|en_US", 100), "");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CountOf(service.Log(), played) > played_before; }, std::chrono::minutes(2)));
    reply = ParseReply(service.Send("stop|33|en_US").value_or(""));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->text, expected);
}

}  // namespace
