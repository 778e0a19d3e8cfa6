// The cloud engine against the project's cloud recognition service: spoken English sent as
// one-shot requests and in real time (in pieces, plain and encoded), and in continuous mode
// cut into segments at pauses, comes back as the words that were said.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_sys.h"
#include "sdk/tests/cloud_service_child.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path Folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The service on the port it picked, once its model is loaded; killed with the object.
class CloudService : public sdktest::CloudServiceChild {
public:
    CloudService() : CloudServiceChild(Folder().parent_path(), "ak-7:dk-7") {}
};

TEST(CloudServiceTest, SpokenWordsComeBack) {
    CloudService service;
    ASSERT_GT(service.port(), 0) << service.Log();
    testsupport::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const std::string config = "appKey=ak-7,developerKey=dk-7,cloudUrl=http://127.0.0.1:" +
                               std::to_string(service.port()) + ",authpath=" + folder +
                               ",logfilepath=" + folder + ",loglevel=3";
    ASSERT_EQ(kwo_init(config.c_str()), 0);
    ASSERT_EQ(kwo_asr_init(""), 0);

    // A moment of room before and after the words helps the decoder.
    auto spoken = [](int rate) {
        return sdktest::Join({sdktest::Silence(300, rate),
                              sdktest::Speak("please call me tomorrow morning", rate),
                              sdktest::Silence(300, rate)});
    };
    const sdktest::Pcm wide = spoken(16000);
    const sdktest::Pcm narrow = spoken(8000);
    struct Case {
        const char* session;
        const sdktest::Pcm* audio;
        const char* words;  // what the model always hears of it
    };
    // The model is wideband: at 8 kHz it loses more of the sentence, and which words it
    // loses depends on what the service's recognizers heard before.
    const Case cases[] = {
        {"audioformat=pcm16k16bit,encode=none", &wide, "tomorrow morning"},
        {"audioformat=pcm16k16bit,encode=ulaw", &wide, "tomorrow morning"},
        {"audioformat=pcm16k16bit,encode=speex", &wide, "tomorrow morning"},
        {"audioformat=pcm8k16bit,encode=alaw", &narrow, "tomorrow"},
    };
    for (const Case& c : cases) {
        int id = -1;
        const std::string session =
            std::string("capkey=asr.cloud.freetalk,vadSwitch=no,") + c.session;
        ASSERT_EQ(kwo_asr_session_start(session.c_str(), &id), 0) << c.session;
        AsrRecogResult result{nullptr, 0};
        EXPECT_EQ(kwo_asr_recog(id, sdktest::Bytes(*c.audio), sdktest::ByteCount(*c.audio), nullptr,
                                nullptr, &result),
                  0)
            << c.session << "\n" << service.Log();
        ASSERT_GE(result.count, 1u) << c.session;
        const std::string heard = result.items[0].text;
        // The model mishears the first words of this voice now and then; the last two it hears.
        EXPECT_NE(heard.find(c.words), std::string::npos) << c.session << ": " << heard;
        kwo_asr_free_recog_result(&result);
        EXPECT_EQ(kwo_asr_session_stop(id), 0);
    }
    EXPECT_EQ(kwo_asr_release(), 0);
    EXPECT_EQ(kwo_release(), 0);
}

// kwo_init and kwo_asr_init against `service`, released with the object.
class Sdk {
public:
    explicit Sdk(const CloudService& service) {
        const std::string folder = dir_.path().string() + "/";
        const std::string config = "appKey=ak-7,developerKey=dk-7,cloudUrl=http://127.0.0.1:" +
                                   std::to_string(service.port()) + ",authpath=" + folder +
                                   ",logfilepath=" + folder + ",loglevel=3";
        ready_ = kwo_init(config.c_str()) == 0 && kwo_asr_init("") == 0;
    }
    ~Sdk() {
        kwo_asr_release();
        kwo_release();
    }
    bool ready() const { return ready_; }

private:
    testsupport::TempDir dir_;
    bool ready_ = false;
};

// The audio handed over in pieces of `piece` bytes until a call answers other than 211;
// that code, or 211 when every piece was taken.
int Feed(int id, const sdktest::Pcm& pcm, size_t piece) {
    const std::string audio(sdktest::Bytes(pcm), sdktest::ByteCount(pcm));
    for (size_t offset = 0; offset < audio.size(); offset += piece) {
        const std::string part = audio.substr(offset, piece);
        AsrRecogResult result{nullptr, 0};
        const int rc = kwo_asr_recog(id, part.data(), static_cast<uint32_t>(part.size()), nullptr,
                                     nullptr, &result);
        kwo_asr_free_recog_result(&result);
        if (rc != 211) return rc;
    }
    return 211;
}

// The fetch of a real-time utterance: its code and the first candidate's text.
std::pair<int, std::string> Fetch(int id) {
    AsrRecogResult result{nullptr, 0};
    const int rc = kwo_asr_recog(id, nullptr, 0, nullptr, nullptr, &result);
    std::string text = result.count > 0 && result.items[0].text ? result.items[0].text : "";
    kwo_asr_free_recog_result(&result);
    return {rc, text};
}

sdktest::Pcm Spoken(const std::string& words, int rate) {
    return sdktest::Join(
        {sdktest::Silence(300, rate), sdktest::Speak(words, rate), sdktest::Silence(300, rate)});
}

TEST(CloudServiceTest, RealTimeWordsComeBackInEveryEncoding) {
    CloudService service;
    ASSERT_GT(service.port(), 0) << service.Log();
    Sdk sdk(service);
    ASSERT_TRUE(sdk.ready());
    const sdktest::Pcm wide = Spoken("please call me tomorrow morning", 16000);
    const sdktest::Pcm narrow = Spoken("please call me tomorrow morning", 8000);
    struct Case {
        const char* session;
        const sdktest::Pcm* audio;
        int code;           // of the fetch, or of the first call that is not 211
        const char* words;  // what the model always hears of it; null: not held to words
        int bytes_per_sample;  // as the service receives it; 0: compressed
    };
    // The model is wideband: at 8 kHz what it hears of this voice changes with what its
    // decoder heard before, so there the audio is held to arriving whole, and the words
    // to the one-shot test above and the service's own tests.
    const Case cases[] = {
        {"audioformat=pcm16k16bit,encode=none", &wide, 0, "tomorrow morning", 2},
        {"audioformat=pcm16k16bit,encode=alaw", &wide, 0, "tomorrow morning", 1},
        {"audioformat=pcm16k16bit,encode=ulaw", &wide, 0, "tomorrow morning", 1},
        {"audioformat=pcm16k16bit,encode=speex", &wide, 0, "tomorrow morning", 0},
        {"audioformat=pcm16k16bit,encode=opus", &wide, 0, "tomorrow morning", 0},
        {"audioformat=pcm8k16bit,encode=none", &narrow, 0, nullptr, 2},
        {"audioformat=pcm8k16bit,encode=alaw", &narrow, 0, nullptr, 1},
        {"audioformat=pcm8k16bit,encode=ulaw", &narrow, 0, nullptr, 1},
        // The engine streams Speex and Opus for 16 kHz audio only.
        {"audioformat=pcm8k16bit,encode=speex", &narrow, 7, nullptr, 0},
        {"audioformat=pcm8k16bit,encode=opus", &narrow, 7, nullptr, 0},
    };
    for (const Case& c : cases) {
        int id = -1;
        const std::string session =
            std::string("capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=no,") + c.session;
        ASSERT_EQ(kwo_asr_session_start(session.c_str(), &id), 0) << c.session;
        const size_t log_before = service.Log().size();
        // 100 ms a call, as a recorder hands it over.
        const size_t piece = c.audio == &wide ? 3200 : 1600;
        int rc = Feed(id, *c.audio, piece);
        std::string heard;
        if (rc == 211) std::tie(rc, heard) = Fetch(id);
        EXPECT_EQ(rc, c.code) << c.session << "\n" << service.Log();
        if (c.words != nullptr) {
            EXPECT_NE(heard.find(c.words), std::string::npos) << c.session << ": " << heard;
        }
        if (c.code == 0) {
            // Several pieces, the last one numbered -n, and all the audio in them. The other
            // pieces' lines may come after the last one's.
            std::smatch success;
            const std::string after = service.Log().substr(log_before);
            ASSERT_TRUE(std::regex_search(after, success, std::regex(R"(utterance (\d+) piece -(\d+): )")))
                << after;
            const int pieces = std::stoi(success[2]);
            EXPECT_GT(pieces, 2) << c.session;
            const std::regex piece_line("realtime=yes, (\\d+) bytes, utterance " + success[1].str() + " piece -?\\d+\\b");
            size_t bytes = 0;
            int lines = 0;
            EXPECT_TRUE(testsupport::WaitUntil(
                [&] {
                    const std::string log = service.Log();
                    bytes = 0;
                    lines = 0;
                    for (std::sregex_iterator it(log.begin(), log.end(), piece_line), end; it != end; ++it) {
                        bytes += std::stoul((*it)[1]);
                        ++lines;
                    }
                    return lines >= pieces;
                },
                60s))
                << c.session << "\n" << service.Log();
            EXPECT_EQ(lines, pieces) << c.session;
            if (c.bytes_per_sample != 0) {
                EXPECT_EQ(bytes, c.audio->size() * c.bytes_per_sample) << c.session << "\n" << service.Log();
            }
        }
        EXPECT_EQ(kwo_asr_session_stop(id), 0);
    }
}

TEST(CloudServiceTest, RealTimeVoiceDetectorEndsSpeechAndFindsNoneInSilence) {
    CloudService service;
    ASSERT_GT(service.port(), 0) << service.Log();
    Sdk sdk(service);
    ASSERT_TRUE(sdk.ready());
    int id = -1;
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.freetalk,realtime=yes,vadSwitch=yes,vadhead=1000", &id), 0);
    const sdktest::Pcm speech = sdktest::Join(
        {sdktest::Silence(500), sdktest::Speak("what is the weather like today"), sdktest::Silence(3000)});
    EXPECT_EQ(Feed(id, speech, 3200), 214);
    auto [rc, heard] = Fetch(id);
    EXPECT_EQ(rc, 0) << service.Log();
    EXPECT_NE(heard.find("weather"), std::string::npos) << heard << "\n" << service.Log();
    EXPECT_EQ(Feed(id, sdktest::Silence(3000), 3200), 216);
    EXPECT_EQ(kwo_asr_session_stop(id), 0);
}

struct Segment {
    int index, start, end;
    std::string text;
};

// The segments of a continuous-mode result (the engine's formatted JSON), in order.
std::vector<Segment> Segments(const std::string& json) {
    std::vector<Segment> segments;
    const std::regex object(
        R"re(\{\s*"SegmentIndex":\s*(\d+),\s*"Text":\s*"([^"]*)",\s*"Score":\s*\d+,\s*"StartTime":\s*(\d+),\s*"EndTime":\s*(\d+)\s*\})re");
    for (std::sregex_iterator it(json.begin(), json.end(), object), end; it != end; ++it)
        segments.push_back({std::stoi((*it)[1]), std::stoi((*it)[3]), std::stoi((*it)[4]), (*it)[2]});
    return segments;
}

TEST(CloudServiceTest, ContinuousModeDeliversTheSegmentsSpokenBetweenPauses) {
    CloudService service;
    ASSERT_GT(service.port(), 0) << service.Log();
    Sdk sdk(service);
    ASSERT_TRUE(sdk.ready());
    const sdktest::Pcm first = sdktest::Speak("please call me tomorrow morning");
    const sdktest::Pcm second = sdktest::Speak("what is the weather like today");
    const sdktest::Pcm pause = sdktest::Silence(1500);
    auto check = [&](const std::string& json, size_t at_least) {
        std::vector<Segment> segments = Segments(json);
        ASSERT_GE(segments.size(), at_least) << json;
        EXPECT_EQ(segments[0].index, 0) << json;
        EXPECT_NE(segments[0].text.find("tomorrow morning"), std::string::npos) << json;
        if (segments.size() < 2) return;
        ASSERT_EQ(segments.size(), 2u) << json;
        EXPECT_EQ(segments[1].index, 1) << json;
        EXPECT_NE(segments[1].text.find("weather"), std::string::npos) << json;
        // The pause lies between them.
        EXPECT_GE(segments[1].start - segments[0].end, 1000) << json;
        EXPECT_LT(segments[0].start, segments[0].end);
    };

    // All the audio in one call: the service hears the two stretches in one piece, and the
    // end of the utterance finishes both. The fetch waits only until the piece is answered:
    // the engine's wait for the final reply is 12 s, which must not include recognizing the
    // whole piece on a busy machine.
    int id = -1;
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.freetalk,realtime=rt,vadSwitch=no", &id), 0);
    const sdktest::Pcm whole = sdktest::Join({pause, first, pause, second, pause});
    const size_t whole_log_before = service.Log().size();
    ASSERT_EQ(Feed(id, whole, sdktest::ByteCount(whole)), 211);
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return service.Log().find(" piece 1: ", whole_log_before) != std::string::npos; },
        120s))
        << service.Log();
    auto [rc, json] = Fetch(id);
    ASSERT_EQ(rc, 0) << service.Log();
    check(json, 2);
    EXPECT_EQ(kwo_asr_session_stop(id), 0);

    // The first stretch and the start of the second in one piece, the rest in another once
    // the first has been answered: the service has moved on to the second segment before
    // the utterance ends, so the first is finished early; the fetch still brings both.
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.freetalk,realtime=rt,vadSwitch=no", &id), 0);
    const size_t head = first.size() + pause.size() + 16000 * 2 / 5;  // 400 ms into the second stretch
    const sdktest::Pcm opening = sdktest::Join({pause, first, pause});
    const sdktest::Pcm joined = sdktest::Join({opening, second, pause});
    const sdktest::Pcm part1(joined.begin(), joined.begin() + static_cast<ptrdiff_t>(head + pause.size()));
    const sdktest::Pcm part2(joined.begin() + static_cast<ptrdiff_t>(part1.size()), joined.end());
    const size_t log_before = service.Log().size();
    auto logged = [&](const char* text) {
        return testsupport::WaitUntil(
            [&] { return service.Log().find(text, log_before) != std::string::npos; }, 120s);
    };
    ASSERT_EQ(Feed(id, part1, sdktest::ByteCount(part1)), 211);
    EXPECT_TRUE(logged("piece 1: segments 0-1, the last one open")) << service.Log();
    ASSERT_EQ(Feed(id, part2, sdktest::ByteCount(part2)), 211);
    EXPECT_TRUE(logged("piece 2: segments 1")) << service.Log();
    std::tie(rc, json) = Fetch(id);
    ASSERT_EQ(rc, 0) << service.Log();
    check(json, 2);
    EXPECT_EQ(kwo_asr_session_stop(id), 0);
}

// Grammar and dialog recognition and confirmation through the public API, against the
// same service.
class CloudServiceModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(service_.port(), 0) << service_.Log();
        const std::string folder = dir_.path().string() + "/";
        const std::string config = "appKey=ak-7,developerKey=dk-7,cloudUrl=http://127.0.0.1:" +
                                   std::to_string(service_.port()) + ",authpath=" + folder +
                                   ",logfilepath=" + folder + ",loglevel=3";
        ASSERT_EQ(kwo_init(config.c_str()), 0);
        ASSERT_EQ(kwo_asr_init(""), 0);
        initialised_ = true;
    }
    void TearDown() override {
        if (!initialised_) return;
        EXPECT_EQ(kwo_asr_release(), 0);
        EXPECT_EQ(kwo_release(), 0);
    }

    // One recognition of `audio` in a session of `session`; the first candidate's text,
    // or the code when it is not 0.
    std::string Heard(int id, const sdktest::Pcm& audio, const char* config, const char* grammar) {
        AsrRecogResult result{nullptr, 0};
        const int code = kwo_asr_recog(id, sdktest::Bytes(audio), sdktest::ByteCount(audio), config, grammar, &result);
        std::string heard = code != 0 ? "code " + std::to_string(code)
                                      : result.count > 0 ? std::string(result.items[0].text) : std::string();
        kwo_asr_free_recog_result(&result);
        return heard;
    }

    static const sdktest::Pcm& Sentence() {
        static const sdktest::Pcm* sentence = new sdktest::Pcm(sdktest::Join(
            {sdktest::Silence(300), sdktest::Speak("please call me tomorrow morning"), sdktest::Silence(300)}));
        return *sentence;
    }

    CloudService service_;
    testsupport::TempDir dir_;
    bool initialised_ = false;
};

TEST_F(CloudServiceModesTest, GrammarGivenInlineAndAsAFile) {
    const std::string grammar =
        "#JSGF V1.0;\ngrammar calls;\npublic <call> = please call me (tomorrow | today) (morning | evening)"
        " | open the door | turn off the light;\n";
    const fs::path file = dir_ / "calls.gram";
    testsupport::WriteFile(file, grammar);
    int id = -1;
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.grammar,grammartype=jsgf,vadSwitch=no", &id), 0);
    EXPECT_EQ(Heard(id, Sentence(), nullptr, grammar.c_str()), "please call me tomorrow morning") << service_.Log();
    EXPECT_EQ(Heard(id, Sentence(), "isfile=yes", file.c_str()), "please call me tomorrow morning")
        << service_.Log();
    // A grammar the service cannot parse is its refusal: the engine's code 11.
    EXPECT_EQ(Heard(id, Sentence(), nullptr, "#JSGF V1.0;\ngrammar g;\npublic <a> = qwzxvbnmk;\n"), "code 11");
    EXPECT_EQ(kwo_asr_session_stop(id), 0);
    const std::string log = service_.Log();
    EXPECT_NE(log.find("jsgf grammar of " + std::to_string(grammar.size()) + " bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("GrammarInvalid"), std::string::npos) << log;
}

TEST_F(CloudServiceModesTest, DialogSecondTurnCarriesTheFirstContext) {
    int id = -1;
    // A cloud dialog names what it is about (an intention or a robot).
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.dialog,intention=calls,vadSwitch=no", &id), 0);
    const std::string first = Heard(id, Sentence(), nullptr, nullptr);
    EXPECT_NE(first.find("tomorrow morning"), std::string::npos) << first;
    const std::string second = Heard(id, Sentence(), nullptr, nullptr);
    EXPECT_NE(second.find("tomorrow morning"), std::string::npos) << second;
    EXPECT_EQ(kwo_asr_session_stop(id), 0);
    // The second request brought the first reply's context back: the words of turn 1.
    const std::string log = service_.Log();
    EXPECT_NE(log.find("dialog turn 1,"), std::string::npos) << log;
    EXPECT_NE(log.find("dialog turn 2 after " + std::to_string(first.size()) + " bytes of words"), std::string::npos)
        << log;
}

TEST_F(CloudServiceModesTest, RealTimeDialogCarriesTheContextInItsLastPiece) {
    int id = -1;
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.dialog,intention=calls,realtime=yes,vadSwitch=no", &id), 0);
    const std::string audio(sdktest::Bytes(Sentence()), sdktest::ByteCount(Sentence()));
    std::string heard[2];
    for (std::string& words : heard) {
        for (size_t offset = 0; offset < audio.size(); offset += 3200) {
            const std::string piece = audio.substr(offset, 3200);
            AsrRecogResult result{nullptr, 0};
            ASSERT_EQ(kwo_asr_recog(id, piece.data(), static_cast<uint32_t>(piece.size()), nullptr, nullptr, &result),
                      211);
            kwo_asr_free_recog_result(&result);
        }
        words = Heard(id, {}, nullptr, nullptr);
        EXPECT_NE(words.find("tomorrow"), std::string::npos) << words << "\n" << service_.Log();
    }
    EXPECT_EQ(kwo_asr_session_stop(id), 0);
    // The second utterance's last piece brought back the context the first one's reply gave.
    const std::string log = service_.Log();
    EXPECT_NE(log.find("dialog turn 2 after " + std::to_string(heard[0].size()) + " bytes of words"), std::string::npos)
        << log;
}

TEST_F(CloudServiceModesTest, ConfirmationAfterARecognition) {
    int id = -1;
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.freetalk,vadSwitch=no", &id), 0);
    char text[] = "call me, tomorrow";
    AsrConfirmInfo info{text};
    // Nothing recognized yet: no token to confirm.
    EXPECT_NE(kwo_asr_confirm(id, &info), 0);
    EXPECT_NE(Heard(id, Sentence(), nullptr, nullptr).find("tomorrow"), std::string::npos);
    EXPECT_EQ(kwo_asr_confirm(id, &info), 0) << service_.Log();
    // The token is spent with the confirmation.
    EXPECT_NE(kwo_asr_confirm(id, &info), 0);
    EXPECT_EQ(kwo_asr_session_stop(id), 0);
    // The blank and the comma arrived decoded: 17 bytes, not the 23 sent.
    EXPECT_NE(service_.Log().find(", 17 bytes of text"), std::string::npos) << service_.Log();
}

}  // namespace
