// The recorder's exported functions against the core's test engine (standing in for both
// engines), with a WAVE file in place of the sound card: result codes, the events in their
// order, the audio delivered, and calls into the recorder from its own callbacks and from
// other threads. The engine's behaviour comes from session keys (testendbytes: end of speech
// once that much audio came; testcode: the final recognition's code; testtext).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sdk/include/kwo_asr_recorder.h"
#include "sdk/include/kwo_sys.h"
#include "sdk/recorder/tests/recorder_events.h"
#include "sdk/recorder/tests/wav_fixture.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using recordertest::RecorderEvents;
using recordertest::Report;

fs::path Folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// A counter the test engine exports, read from the plug-in the core loaded.
long EngineCounter(const char* name) {
    void* handle = dlopen((Folder() / "libkwo_asr_local_ft_recog.so").c_str(),
                          RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return -1;
    long value = -1;
    if (void* symbol = dlsym(handle, name)) {
        value = static_cast<long>(reinterpret_cast<size_t (*)()>(symbol)());
    }
    dlclose(handle);
    return value;
}

// Each sample holds its own index, so that the audio delivered tells which samples it holds.
std::vector<int16_t> Ramp(size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i % 32768);
    return samples;
}

class RecorderApi : public ::testing::Test {
protected:
    void SetUp() override {
        // One second: ten 100 ms blocks.
        recordertest::WriteWav(dir_ / "second.wav", Ramp(16000), 16000);
        UseWav(dir_ / "second.wav");
        const std::string folder = dir_.path().string() + "/";
        const std::string sys = "appKey=app,developerKey=dev,cloudUrl=http://127.0.0.1:9/asr,"
                                "authpath=" + folder + ",logfilepath=" + folder +
                                ",loglevel=5,logfilesize=100000000";
        ASSERT_EQ(kwo_init(sys.c_str()), 0);
    }
    void TearDown() override {
        kwo_asr_recorder_release();
        kwo_release();
    }

    void UseWav(const fs::path& path) { wav_.emplace("KWO_RECORDER_WAV", path.string()); }
    std::string Log() const { return testsupport::ReadFile(dir_ / "kwo_sdk.log"); }
    // The recorder with the test engine loaded, reporting into events_.
    int InitWithEngine() {
        const AsrRecorderCallbacks callbacks = events_.Callbacks();
        const std::string config =
            "initCapkeys=asr.local.freetalk,datapath=" + dir_.path().string();
        return kwo_asr_recorder_init(config.c_str(), &callbacks);
    }
    int InitWithoutEngine() {
        const AsrRecorderCallbacks callbacks = events_.Callbacks();
        return kwo_asr_recorder_init("", &callbacks);
    }
    std::vector<Report> Errors() {
        std::vector<Report> errors;
        for (const Report& r : events_.Reports()) {
            if (r.kind == Report::kError) errors.push_back(r);
        }
        return errors;
    }

    testsupport::TempDir dir_;
    std::optional<testsupport::ScopedEnv> wav_;
    RecorderEvents events_;
};

constexpr const char* kEngine = "capkey=asr.local.freetalk";

TEST_F(RecorderApi, CodesThroughTheLifecycle) {
    AsrConfirmInfo confirm{nullptr};
    uint32_t grammar_id = 0;
    struct Step {
        const char* what;
        std::function<int()> call;
        int code;
        const char* log;  // a line the step writes ("" for none checked)
    };
    const Step steps[] = {
        {"release first", [] { return kwo_asr_recorder_release(); }, 1,
         "recorder release, but not init"},
        {"start before init", [] { return kwo_asr_recorder_start(kEngine, nullptr); }, 1,
         "[kwo_asr_recorder_start] recorder not init"},
        {"stop before init", [] { return kwo_asr_recorder_stop_and_recog(); }, 1,
         "recorder stop_and_recog return 1"},
        {"cancel before init", [] { return kwo_asr_recorder_cancel(); }, 1,
         "recorder cancel return 1"},
        {"confirm before init", [&] { return kwo_asr_recorder_confirm(&confirm); }, 1,
         "recorder confirm return 1"},
        {"load before init",
         [&] { return kwo_asr_recorder_load_grammar(kEngine, "x", &grammar_id); }, 1,
         "recorder load_grammar return 1"},
        {"unload before init", [] { return kwo_asr_recorder_unload_grammar(1); }, 1,
         "recorder unload_grammar return 1"},
        {"release after calls", [] { return kwo_asr_recorder_release(); }, 0, ""},
        {"release again", [] { return kwo_asr_recorder_release(); }, 1, ""},
        {"init", [this] { return InitWithoutEngine(); }, 0, ""},
        {"init twice", [this] { return InitWithoutEngine(); }, 2, "kwo_asr already init"},
        {"stop before start", [] { return kwo_asr_recorder_stop_and_recog(); }, 4,
         "recorder is no begin"},
        {"cancel before start", [] { return kwo_asr_recorder_cancel(); }, 4,
         "recorder cancel return 4"},
        {"init text that does not parse", [] { return kwo_asr_recorder_init("a", nullptr); },
         2, ""},
        {"release", [] { return kwo_asr_recorder_release(); }, 0, ""},
        {"init afresh with a text that does not parse",
         [] { return kwo_asr_recorder_init("initCapkeys", nullptr); }, 7,
         "recorder init return 7"},
        {"init afresh", [this] { return InitWithoutEngine(); }, 0, ""},
        {"start text that does not parse",
         [] { return kwo_asr_recorder_start("capkey=asr.local.freetalk,=x", nullptr); }, 7,
         "recorder start return 7"},
        {"cloud part that does not parse",
         [] { return kwo_asr_recorder_start("capkey=asr.local.freetalk#realtime", nullptr); },
         7, ""},
        {"still idle", [] { return kwo_asr_recorder_stop_and_recog(); }, 4, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.call(), step.code);
        if (*step.log) {
            EXPECT_NE(Log().find(step.log), std::string::npos);
        }
    }
    EXPECT_TRUE(events_.Reports().empty());
}

// Without "capkey" the recorder only records: the voice data callback receives the file's
// audio in order, in blocks of 100 ms at the format's rate, the stop ends with the task's
// event once all of it was delivered, and nothing is recognized. The file plays at a real
// device's pace, and like a real device it drops audio that comes while the recorder has no
// buffer lent to it (a machine too busy to run its threads for 100 ms): such gaps are the
// only difference allowed, and are recorded as the property "lost_samples".
TEST_F(RecorderApi, WithoutCapkeyDeliversTheRecordingUnrecognized) {
    struct Case {
        const char* config;
        int rate;
        uint32_t block;
    };
    const Case cases[] = {
        {"", 16000, 3200},
        {"audioformat=pcm8k16bit", 8000, 1600},
        {"audioformat=PCM16K16BIT", 16000, 3200},
        {"audioformat=x-pcm8k16bit-y,deviceid=0", 8000, 1600},
        {"deviceid=default", 16000, 3200},  // not a number: the default device
        {"deviceid=-1", 16000, 3200},
    };
    ASSERT_EQ(kwo_asr_recorder_release(), 1);
    int n = 0;
    size_t lost = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // 0.55 s: five whole blocks and half of one.
        const std::vector<int16_t> samples = Ramp(static_cast<size_t>(c.rate) * 55 / 100);
        const fs::path wav = dir_ / ("case" + std::to_string(n++) + ".wav");
        recordertest::WriteWav(wav, samples, c.rate);
        UseWav(wav);
        RecorderEvents events;
        const AsrRecorderCallbacks callbacks = events.Callbacks();
        ASSERT_EQ(kwo_asr_recorder_init("", &callbacks), 0);
        ASSERT_EQ(kwo_asr_recorder_start(c.config, nullptr), 0);
        ASSERT_TRUE(events.WaitForEvent(RECORDER_EVENT_END_RECORD));
        EXPECT_EQ(kwo_asr_recorder_stop_and_recog(), 0);
        ASSERT_TRUE(events.WaitForEvent(RECORDER_EVENT_TASK_FINISH));
        EXPECT_EQ(events.EventSequence(),
                  (std::vector<int>{RECORDER_EVENT_BEGIN_RECORD, RECORDER_EVENT_END_RECORD,
                                    RECORDER_EVENT_TASK_FINISH}));

        const std::string voice = events.Voice();
        ASSERT_EQ(voice.size() % 2, 0u);
        std::vector<int16_t> got(voice.size() / 2);
        std::memcpy(got.data(), voice.data(), voice.size());
        ASSERT_FALSE(got.empty());
        // The first sample waits for the recorder's buffer; after it, every sample is the
        // file's own, in order, none twice.
        EXPECT_EQ(got.front(), 0);
        for (size_t i = 1; i < got.size(); ++i) {
            ASSERT_GT(got[i], got[i - 1]) << "sample " << i;
        }
        EXPECT_LT(static_cast<size_t>(got.back()), samples.size());
        lost += samples.size() - got.size();

        const std::vector<uint32_t> lengths = events.VoiceLengths();
        for (size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], c.block) << i;
        EXPECT_LE(lengths.back(), c.block);
        EXPECT_EQ(kwo_asr_recorder_release(), 0);
    }
    RecordProperty("lost_samples", static_cast<int>(lost));
    EXPECT_NE(Log().find("no audioformat, use pcm16k16bit"), std::string::npos);
}

// A format the device does not record, or a device that is not there: the start fails with
// 6, the error callback says (8, -1), and the recorder stays idle and usable.
TEST_F(RecorderApi, DeviceThatCannotRecordFailsTheStart) {
    struct Case {
        const char* config;
        const char* log;
    };
    // With "capkey" first: a start without it releases the core.
    const Case cases[] = {
        {"capkey=asr.local.freetalk,audioformat=alaw", "audioformat [alaw] not support"},
        {"capkey=asr.local.freetalk,deviceid=12", "device open failed"},
        {"audioformat=pcm44k16bit", "audioformat [pcm44k16bit] not support"},
        {"deviceid=7", "waveInOpen Ret: 2"},
    };
    ASSERT_EQ(InitWithEngine(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const size_t errors_before = Errors().size();
        EXPECT_EQ(kwo_asr_recorder_start(c.config, nullptr), 6);
        const std::vector<Report> errors = Errors();
        ASSERT_EQ(errors.size(), errors_before + 1);
        EXPECT_EQ(errors.back().event, RECORDER_EVENT_DEVICE_ERROR);
        EXPECT_EQ(errors.back().code, -1);
        EXPECT_NE(Log().find(c.log), std::string::npos);
        EXPECT_EQ(kwo_asr_recorder_stop_and_recog(), 4);
    }
    // Still usable; the cancel's events follow on the record thread, the close before the
    // task's end.
    ASSERT_EQ(kwo_asr_recorder_start("", nullptr), 0);
    EXPECT_EQ(kwo_asr_recorder_cancel(), 0);
    ASSERT_TRUE(events_.WaitForEvent(RECORDER_EVENT_TASK_FINISH));
    EXPECT_EQ(events_.EventSequence(),
              (std::vector<int>{RECORDER_EVENT_BEGIN_RECORD, RECORDER_EVENT_END_RECORD,
                                RECORDER_EVENT_TASK_FINISH}));
}

// The end of speech in a single session: the device stops, the final result comes, the
// task ends, and the recorder can start again. Neither "encode" nor "realtime" is given:
// the engine must be fed in real time (it only reports the end of speech then).
TEST_F(RecorderApi, EndOfSpeechStopsRecordsAndRecognizes) {
    // Five seconds, so that the end of speech (after 0.3 s) comes long before the file's end
    // however late the record thread runs.
    recordertest::WriteWav(dir_ / "five.wav", Ramp(80000), 16000);
    UseWav(dir_ / "five.wav");
    ASSERT_EQ(InitWithEngine(), 0);
    const std::vector<int> expected = {RECORDER_EVENT_BEGIN_RECORD,
                                       RECORDER_EVENT_BEGIN_RECOGNIZE, RECORDER_EVENT_END_RECORD,
                                       RECORDER_EVENT_RECOGNIZE_COMPLETE,
                                       RECORDER_EVENT_TASK_FINISH};
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(kwo_asr_recorder_start(
                      "capkey=asr.local.freetalk,testendbytes=9600,testtext=open the door",
                      nullptr),
                  0);
        ASSERT_TRUE(events_.WaitForEvent(RECORDER_EVENT_TASK_FINISH, round));
        std::vector<int> all = events_.EventSequence();
        std::vector<int> last(all.end() - static_cast<long>(expected.size()), all.end());
        EXPECT_EQ(all.size(), expected.size() * round);
        EXPECT_EQ(last, expected);
        EXPECT_EQ(events_.Reports().back().kind, Report::kEvent);
        EXPECT_EQ(events_.Reports()[events_.Reports().size() - 2].text, "open the door");
        EXPECT_EQ(kwo_asr_recorder_stop_and_recog(), 4);
    }
    EXPECT_TRUE(Errors().empty());
    // Three blocks made the end of speech; what came after it was not recognized.
    EXPECT_GE(events_.Voice().size(), 2u * 9600);
    const std::string log = Log();
    EXPECT_NE(log.find("Config Speex speex"), std::string::npos);
    EXPECT_NE(log.find("Config Realtime Set yes"), std::string::npos);
    EXPECT_NE(log.find("recorder takes"), std::string::npos);
}

// A continuous session delivers a result at every end of speech and records on until it
// is stopped. The engine hears an end of speech after every two blocks of 100 ms.
TEST_F(RecorderApi, ContinuousSessionDeliversAndKeepsRecording) {
    ASSERT_EQ(InitWithEngine(), 0);
    ASSERT_EQ(kwo_asr_recorder_start("capkey=asr.local.freetalk,continuous=yes,testendbytes=6400",
                                     nullptr),
              0);
    ASSERT_TRUE(events_.WaitForEvent(RECORDER_EVENT_END_RECORD));
    // The file has ended, the recording has not.
    EXPECT_EQ(events_.Count(RECORDER_EVENT_TASK_FINISH), 0);
    EXPECT_EQ(kwo_asr_recorder_start(kEngine, nullptr), 3);
    EXPECT_NE(Log().find("asr recorder is already start"), std::string::npos);
    EXPECT_EQ(kwo_asr_recorder_stop_and_recog(), 0);
    ASSERT_TRUE(events_.WaitForEvent(RECORDER_EVENT_TASK_FINISH));

    // Every block went to the engine before the final recognition; the ends of speech follow
    // from what was delivered (whole blocks of 3200 bytes, the last one perhaps shorter).
    const int ends = static_cast<int>(events_.Voice().size() / 6400);
    EXPECT_GE(ends, 2);
    EXPECT_EQ(events_.Count(RECORDER_EVENT_BEGIN_RECOGNIZE), ends);
    EXPECT_EQ(events_.Count(RECORDER_EVENT_RECOGNIZE_COMPLETE), ends + 1);
    EXPECT_EQ(events_.Count(RECORDER_EVENT_TASK_FINISH), 1);
    const std::vector<int> all = events_.EventSequence();
    EXPECT_EQ(all.front(), RECORDER_EVENT_BEGIN_RECORD);
    EXPECT_EQ(std::vector<int>(all.end() - 2, all.end()),
              (std::vector<int>{RECORDER_EVENT_RECOGNIZE_COMPLETE, RECORDER_EVENT_TASK_FINISH}));
    // Each end of speech is followed by its result.
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i] == RECORDER_EVENT_BEGIN_RECOGNIZE) {
            const int next = all[i + 1] == RECORDER_EVENT_END_RECORD ? all[i + 2] : all[i + 1];
            EXPECT_EQ(next, RECORDER_EVENT_RECOGNIZE_COMPLETE) << i;
        }
    }
}

// Tasks that end without a result: a failing final recognition reports the engine's code
// and still finishes; a cancel finishes without recognizing.
TEST_F(RecorderApi, TasksEndWithTaskFinishWithoutAResult) {
    struct Case {
        const char* what;
        const char* config;
        std::function<int()> end;  // nullptr: the end of speech ends the recording
        std::vector<Report> errors;
        const char* log;
    };
    const Case cases[] = {
        {"final recognition fails", "capkey=asr.local.freetalk,testendbytes=6400,testcode=5",
         nullptr, {{Report::kError, RECORDER_EVENT_ENGINE_ERROR, 5, ""}},
         "recorder stop and recog task failed."},
        {"stopped, final recognition fails",
         "capkey=asr.local.freetalk,testendbytes=99999999,testcode=16",
         [] { return kwo_asr_recorder_stop_and_recog(); },
         {{Report::kError, RECORDER_EVENT_ENGINE_ERROR, 16, ""}}, "kwo_asr_recog error: 16"},
        {"cancelled", "capkey=asr.local.freetalk,testendbytes=99999999",
         [] { return kwo_asr_recorder_cancel(); }, {}, "_tarvo_kwo_asr::TaskCancel"},
    };
    ASSERT_EQ(InitWithEngine(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderEvents events;
        const AsrRecorderCallbacks callbacks = events.Callbacks();
        ASSERT_EQ(kwo_asr_recorder_release(), 0);
        const std::string init = "initCapkeys=asr.local.freetalk,datapath=" + dir_.path().string();
        ASSERT_EQ(kwo_asr_recorder_init(init.c_str(), &callbacks), 0);
        ASSERT_EQ(kwo_asr_recorder_start(c.config, nullptr), 0);
        if (c.end) {
            ASSERT_TRUE(events.WaitForVoice(1));
            EXPECT_EQ(c.end(), 0);
        }
        ASSERT_TRUE(events.WaitForEvent(RECORDER_EVENT_TASK_FINISH));
        EXPECT_EQ(events.Count(RECORDER_EVENT_RECOGNIZE_COMPLETE), 0);
        std::vector<Report> errors;
        for (const Report& r : events.Reports()) {
            if (r.kind == Report::kError) errors.push_back(r);
        }
        ASSERT_EQ(errors.size(), c.errors.size());
        for (size_t i = 0; i < errors.size(); ++i) {
            EXPECT_EQ(errors[i].event, c.errors[i].event);
            EXPECT_EQ(errors[i].code, c.errors[i].code);
        }
        EXPECT_EQ(events.EventSequence().back(), RECORDER_EVENT_TASK_FINISH);
        EXPECT_EQ(events.Count(RECORDER_EVENT_END_RECORD), 1);
        EXPECT_NE(Log().find(c.log), std::string::npos);
    }
}

// A confirm stores its text; one with an empty text still wakes the record thread, which
// confirms the text stored before. Each round stores a text of its own length while no
// session is open (the core refuses it: one engine error), then confirms empty in a session.
TEST_F(RecorderApi, ConfirmWithEmptyTextConfirmsTheStoredText) {
    char empty[] = "";
    AsrConfirmInfo empty_info{empty};
    AsrConfirmInfo null_info{nullptr};
    struct Case {
        const char* what;
        std::string stored;
        const AsrConfirmInfo* confirm;
    };
    const Case cases[] = {
        {"empty text", "open the door", &empty_info},
        {"null text", "open the window", &null_info},
        {"no record", "close the garage door", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderEvents events;
        const AsrRecorderCallbacks callbacks = events.Callbacks();
        kwo_asr_recorder_release();
        const std::string init = "initCapkeys=asr.local.freetalk,datapath=" + dir_.path().string();
        ASSERT_EQ(kwo_asr_recorder_init(init.c_str(), &callbacks), 0);
        std::string stored = c.stored;
        AsrConfirmInfo info{stored.data()};
        EXPECT_EQ(kwo_asr_recorder_confirm(&info), 0);
        ASSERT_TRUE(events.WaitForEvent(RECORDER_EVENT_ENGINE_ERROR));
        EXPECT_NE(Log().find("confirm result: " + c.stored), std::string::npos);

        ASSERT_EQ(kwo_asr_recorder_start("capkey=asr.local.freetalk,testendbytes=99999999",
                                         nullptr),
                  0);
        EXPECT_EQ(kwo_asr_recorder_confirm(c.confirm), 0);
        const long length = static_cast<long>(c.stored.size());
        EXPECT_TRUE(testsupport::WaitUntil(
            [&] { return EngineCounter("TestEngineLastConfirmLength") == length; },
            std::chrono::seconds(60)));
        EXPECT_EQ(kwo_asr_recorder_cancel(), 0);
        ASSERT_TRUE(events.WaitForEvent(RECORDER_EVENT_TASK_FINISH));
        EXPECT_EQ(events.Count(RECORDER_EVENT_ENGINE_ERROR), 1);
    }
}

TEST_F(RecorderApi, GrammarCallsPassTheCoresCodeOn) {
    ASSERT_EQ(InitWithEngine(), 0);
    uint32_t id = 0;
    EXPECT_EQ(kwo_asr_recorder_load_grammar(kEngine, "open the door", &id), 0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(kwo_asr_recorder_unload_grammar(id), 0);
    EXPECT_TRUE(Errors().empty());
    struct Case {
        const char* what;
        std::function<int()> call;
        int core_code;
        const char* log;
    };
    const Case cases[] = {
        {"load without capkey",
         [&] { return kwo_asr_recorder_load_grammar("grammartype=jsgf", "x", &id); }, 4,
         "kwo_asr_load_grammar return 4"},
        {"unload an id the engine refuses", [] { return kwo_asr_recorder_unload_grammar(0); },
         -1, "kwo_asr_unload_grammar return"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = Errors().size();
        EXPECT_EQ(c.call(), 6);
        const std::vector<Report> errors = Errors();
        ASSERT_EQ(errors.size(), before + 1);
        EXPECT_EQ(errors.back().event, RECORDER_EVENT_ENGINE_ERROR);
        if (c.core_code >= 0) {
            EXPECT_EQ(errors.back().code, c.core_code);
        } else {
            EXPECT_NE(errors.back().code, 0);
        }
        EXPECT_NE(Log().find(c.log), std::string::npos);
    }
}

// A start without "capkey" releases the core the recorder initialised.
TEST_F(RecorderApi, StartWithoutCapkeyReleasesTheCore) {
    ASSERT_EQ(InitWithEngine(), 0);
    ASSERT_EQ(kwo_asr_recorder_start("", nullptr), 0);
    EXPECT_NE(Log().find("Close ASR"), std::string::npos);
    ASSERT_TRUE(events_.WaitForEvent(RECORDER_EVENT_END_RECORD));
    EXPECT_EQ(kwo_asr_recorder_stop_and_recog(), 0);
    // The core was released: kwo_asr_init succeeds again outside the recorder.
    const std::string init = "initCapkeys=asr.local.freetalk,datapath=" + dir_.path().string();
    ASSERT_EQ(kwo_asr_init(init.c_str()), 0);
    EXPECT_EQ(kwo_asr_release(), 0);
    EXPECT_TRUE(events_.WaitForEvent(RECORDER_EVENT_TASK_FINISH));
    EXPECT_EQ(events_.Count(RECORDER_EVENT_RECOGNIZE_COMPLETE), 0);
}

// Stop and cancel called from inside a callback (all of a recording's run on the record
// thread): they return at once, and the recording ends as it would from outside.
TEST_F(RecorderApi, StopAndCancelFromInsideCallbacks) {
    struct Case {
        const char* what;
        RECORDER_EVENT trigger;
        std::function<int()> action;
    };
    const Case cases[] = {
        {"stop at the opening", RECORDER_EVENT_BEGIN_RECORD,
         [] { return kwo_asr_recorder_stop_and_recog(); }},
        {"cancel at the opening", RECORDER_EVENT_BEGIN_RECORD,
         [] { return kwo_asr_recorder_cancel(); }},
        {"stop at a result", RECORDER_EVENT_RECOGNIZE_COMPLETE,
         [] { return kwo_asr_recorder_stop_and_recog(); }},
        {"cancel at a result", RECORDER_EVENT_RECOGNIZE_COMPLETE,
         [] { return kwo_asr_recorder_cancel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderEvents events;
        std::atomic<int> code{-1};
        events.OnReport([&](const Report& r) {
            if (r.kind != Report::kError && r.event == c.trigger && code.load() == -1) {
                code.store(c.action());
            }
        });
        const AsrRecorderCallbacks callbacks = events.Callbacks();
        kwo_asr_recorder_release();
        const std::string init = "initCapkeys=asr.local.freetalk,datapath=" + dir_.path().string();
        ASSERT_EQ(kwo_asr_recorder_init(init.c_str(), &callbacks), 0);
        // A continuous session: every block ends a sentence, whose result the record
        // thread reports.
        ASSERT_EQ(kwo_asr_recorder_start(
                      "capkey=asr.local.freetalk,continuous=yes,testendbytes=3200", nullptr),
                  0);
        ASSERT_TRUE(events.WaitForEvent(RECORDER_EVENT_TASK_FINISH));
        EXPECT_EQ(code.load(), 0);
        EXPECT_TRUE(events.WaitForEvent(RECORDER_EVENT_END_RECORD));
        EXPECT_EQ(kwo_asr_recorder_stop_and_recog(), 4);
        EXPECT_EQ(kwo_asr_recorder_release(), 0);
    }
}

// Callers on several threads at once: confirms and starts racing a recording, then a stop.
TEST_F(RecorderApi, CallsFromOtherThreadsWhileRecording) {
    ASSERT_EQ(InitWithEngine(), 0);
    ASSERT_EQ(kwo_asr_recorder_start("capkey=asr.local.freetalk,testendbytes=99999999", nullptr),
              0);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::atomic<int> unexpected{0};
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            char text[] = "door";
            AsrConfirmInfo info{text};
            for (int i = 0; i < 50; ++i) {
                if (kwo_asr_recorder_confirm(&info) != 0) ++unexpected;
                if (t == 0 && kwo_asr_recorder_start(kEngine, nullptr) != 3) ++unexpected;
            }
        });
    }
    go.store(true);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(kwo_asr_recorder_stop_and_recog(), 0);
    ASSERT_TRUE(events_.WaitForEvent(RECORDER_EVENT_TASK_FINISH));
    EXPECT_EQ(events_.Count(RECORDER_EVENT_RECOGNIZE_COMPLETE), 1);
    EXPECT_EQ(events_.Count(RECORDER_EVENT_ENGINE_ERROR), 0);
}

}  // namespace
