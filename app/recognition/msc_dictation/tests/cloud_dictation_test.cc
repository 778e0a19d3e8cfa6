// The msc dictation as the main window drives it: commands through the poller, sessions
// over a scripted msc and a scripted microphone, results, status texts, key-up reports and
// log lines.
#include "app/recognition/msc_dictation/cloud_dictation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "app/recognition/language_table.h"
#include "app/recognition/msc_dictation/speech_recognizer.h"
#include "app/recognition/msc_dictation/tests/log_capture.h"
#include "app/recognition/msc_dictation/tests/scripted_msc.h"
#include "app/recognition/msc_dictation/tests/scripted_wave_in.h"
#include "app/recognition/msc_dictation/tests/test_dictation_rig.h"

namespace parlomo {
namespace {

using testing::FetchReply;
using testing::WriteReply;

// The call-log line the scripted msc records for the controller's login: the word login followed
// by kMscLoginParameters.
const std::string kLogin = "login appid = 7d31b0e4, work_dir = .";
// 6400 bytes of one repeated value: at the recorder's 16000 Hz, one-channel, 16-bit format (32000
// bytes a second) that is 200 ms of audio, logged as "write 6400" and the audio status.
const std::string kAudio(6400, '\x11');
// The controller logs this line once a session began; captured log lines start with the name of
// the source file that wrote them.
const std::string kListening = "iat_record.cc Start Listening...";

// One dictation with everything it talks to. Members are destroyed in reverse order: the
// dictation (which quits and joins) first.
struct Rig {
    // The language index is read through a pointer to this member when the dictation starts.
    explicit Rig(int index = 0) : language_index(index) {}

    void Start() {
        // Every key-up report code is collected in key_ups, in arrival order.
        dictation = std::make_unique<CloudDictation>(results, [this](int code) { key_ups.Add(code); }, msc, wave_in);
        ASSERT_TRUE(dictation->Start(&language_index));
    }
    // Starts listening and waits until the session began.
    void Listen() {
        // Counting the earlier lines first lets a second Listen in the same rig wait for a new
        // line instead of matching the first session's.
        std::size_t before = log.Count(kListening);
        dictation->SendCommand('r');
        ASSERT_TRUE(log.WaitFor(kListening, before + 1));
    }
    // Hands one buffer of audio to the recognizer as the microphone would.
    void Speak(const std::string& audio) {
        // The device exists once the controller has opened the recorder, and a buffer can be
        // filled only after the recorder queued one; filling it hands it back as the microphone
        // would.
        testing::ScriptedDevice* device = wave_in.WaitForDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->WaitFor([](const auto& c) { return c.queued > 0; }));
        ASSERT_TRUE(device->FillNext(audio));
    }
    std::vector<std::string> Calls() { return msc.calls(); }
    void Quit() { dictation.reset(); }

    int language_index;
    testing::LogCapture log;
    testing::ScriptedMsc msc;
    testing::ScriptedWaveIn wave_in;
    testing::WaitingResultOperations results;
    testing::KeyUpReports key_ups;
    std::unique_ptr<CloudDictation> dictation;
};

class CloudDictationTest : public ::testing::Test {
protected:
    // Results reach the window as narrow text in the locale's encoding, so a UTF-8 locale makes
    // the converted words comparable with the UTF-8 literals below.
    void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CloudDictationTest, StopWhileIdleReportsZeroAndChangesNothing) {
    Rig rig;
    rig.Start();
    rig.dictation->SendCommand('s');
    // A stop with nothing listening still sends one key-up report, with code 0, since
    // sr_stop_listening returns 0 when idle.
    EXPECT_EQ(rig.key_ups.WaitForCount(1), std::vector<int>{0});
    EXPECT_TRUE(rig.log.Has("speech_recognizer.cc Not started or already stopped. "));
    rig.Quit();
    // Only the login reached msc: no session was begun or ended.
    EXPECT_EQ(rig.Calls(), std::vector<std::string>{kLogin});
    EXPECT_TRUE(rig.results.calls().empty());
    EXPECT_TRUE(rig.log.Has("iat_record.cc sr_stop_listening isquit1"));
}

TEST_F(CloudDictationTest, StartWhileListeningIsRefusedAndQuitEndsTheSession) {
    Rig rig;
    rig.Start();
    rig.Listen();
    // An upper-case command also starts; the recognizer refuses it with -5 because it is already
    // listening.
    rig.dictation->SendCommand('R');
    ASSERT_TRUE(rig.log.WaitFor("iat_record.cc start listen failed -5"));
    EXPECT_TRUE(rig.log.Has("speech_recognizer.cc already STARTED. "));
    rig.Quit();
    std::vector<std::string> calls = rig.Calls();
    // Exactly one session was begun: the refused start made no call to msc.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("begin", 0) == 0; }),
              1);
    // Quitting stops the session as a stop does: the last write, results until complete.
    ASSERT_GE(calls.size(), 3u);
    // The last-sample write carries no data, so it is logged with length 0.
    EXPECT_EQ(calls[calls.size() - 3], "write 0 4");
    // A single fetch: the first one already reported the result complete, which ends the stop's
    // fetch loop.
    EXPECT_EQ(calls[calls.size() - 2], "fetch");
    EXPECT_EQ(calls.back(), "end normal");
    EXPECT_TRUE(rig.log.Has("iat_record.cc sr_stop_listening isquit1"));
    EXPECT_TRUE(rig.key_ups.WaitForCount(0).empty()) << "a quit sends no key-up report";
    EXPECT_EQ(rig.msc.stray_calls(), 0);
}

TEST_F(CloudDictationTest, EndOfSpeechFetchesUntilCompleteAndEndsWithVadNormal) {
    Rig rig;
    // Trace: the first write is inside speech with nothing to fetch; the second reports a result
    // ready and the end of speech, so WriteAudio fetches once ("open ") and EndOnSpeechEnd fetches
    // until complete: a null text, which makes no notice, then "the window", marked last. Three
    // fetches, then the session ends with the hint "VAD Normal".
    rig.msc.QueueWrite({MSC_SUCCESS, MSC_EP_IN_SPEECH, MSC_REC_STATUS_INCOMPLETE});
    rig.msc.QueueWrite({MSC_SUCCESS, MSC_EP_AFTER_SPEECH, MSC_REC_STATUS_SUCCESS});
    rig.msc.QueueFetch({"open ", MSC_REC_STATUS_INCOMPLETE});
    rig.msc.QueueFetch({std::nullopt, MSC_REC_STATUS_INCOMPLETE});
    rig.msc.QueueFetch({"the window", MSC_REC_STATUS_COMPLETE});
    rig.Start();
    rig.Listen();
    rig.Speak(kAudio);
    rig.Speak(kAudio);
    ASSERT_TRUE(rig.msc.WaitFor("end VAD Normal"));
    ASSERT_TRUE(rig.log.WaitFor("iat_record.cc Speaking done "));
    // The first buffer is written with MSC_AUDIO_SAMPLE_FIRST and the next with
    // MSC_AUDIO_SAMPLE_CONTINUE, hence the statuses 1 then 2.
    const std::vector<std::string> expected_calls = {
        kLogin, "begin " + std::string(MscSessionParametersFor(0)), "write 6400 1", "write 6400 2", "fetch", "fetch",
        "fetch", "end VAD Normal"};
    EXPECT_EQ(rig.Calls(), expected_calls);
    EXPECT_EQ(rig.results.calls(), (std::vector<std::string>{"ansi open ", "ansi the window last"}));
    // The log tells how much came, never the words (they are for the debug log only).
    EXPECT_TRUE(rig.log.Has("iat_record.cc Result: 10 bytes"));
    EXPECT_FALSE(rig.log.Has("iat_record.cc Result: [ the window ]"));

    // The session is over: a stop finds nothing to stop, and the buffers the end of speech
    // gave back never reached msc.
    rig.dictation->SendCommand('s');
    // The end of speech left the recognizer idle, so this stop returns 0 without any msc call.
    EXPECT_EQ(rig.key_ups.WaitForCount(1), std::vector<int>{0});
    rig.Quit();
    // WriteHook drops buffers once the session id is null, so the call log is unchanged.
    EXPECT_EQ(rig.Calls(), expected_calls);
    EXPECT_EQ(rig.msc.stray_calls(), 0);
}

TEST_F(CloudDictationTest, AStopDeliversTheResultReadableAndReportsZero) {
    Rig rig;
    // The stop's last-sample write reports a result not yet complete, so sr_stop_listening fetches
    // twice: a null text, then the encoded words marked complete.
    rig.msc.SetLastWrite({MSC_SUCCESS, MSC_EP_AFTER_SPEECH, MSC_REC_STATUS_INCOMPLETE});
    rig.msc.QueueFetch({std::nullopt, MSC_REC_STATUS_INCOMPLETE});
    rig.msc.QueueFetch({"\xC4\xE3\xBA\xC3", MSC_REC_STATUS_COMPLETE});  // GB2312 for 你好
    rig.Start();
    rig.Listen();
    rig.Speak(kAudio);
    // Waiting for the buffer's write keeps it ahead of the stop's last-sample write in the call
    // log.
    ASSERT_TRUE(rig.msc.WaitFor("write 6400 1"));
    rig.dictation->SendCommand('s');
    EXPECT_EQ(rig.key_ups.WaitForCount(1), std::vector<int>{0});
    // The bytes were converted from the session's result encoding to the UTF-8 locale and
    // delivered as the last piece.
    EXPECT_EQ(rig.results.calls(), std::vector<std::string>{"ansi 你好 last"});
    std::vector<std::string> calls = rig.Calls();
    const std::vector<std::string> tail = {"write 6400 1", "write 0 4", "fetch", "fetch", "end normal"};
    ASSERT_GE(calls.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(calls.end() - tail.size(), calls.end()), tail);
}

TEST_F(CloudDictationTest, FailedStopsShowTheirStatusText) {
    // A failing last-sample write makes sr_stop_listening end the session with "write err"; a
    // failing fetch goes through EndOnError, which sends the speech-end notice with the code and
    // ends with "err".
    enum Where { kLastWrite, kFetch };
    const struct Case {
        Where where;
        int code;
        const char* shown;  // null: nothing shown
        const char* hint;
    } cases[] = {
        {kLastWrite, MSC_ERROR_NO_SPEECH, "show 没听见您说话 1", "end write err"},
        {kFetch, MSC_ERROR_NO_SPEECH, "show 没听见您说话 1", "end err"},
        {kLastWrite, MSC_ERROR_SESSION_EXPIRED, "show 请检查网络后重试 1", "end write err"},
        {kFetch, MSC_ERROR_NET_TIMEOUT, "show 请检查网络后重试 1", "end err"},
        {kLastWrite, 10200, nullptr, "end write err"},
    };
    // No-speech codes show the nothing-heard text, session-expiry and network-timeout codes the
    // check-network text, and 10200 nothing; a shown text has its status flag set, the trailing 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.where == kFetch ? " from a fetch" : " from the last write"));
        Rig rig;
        if (c.where == kLastWrite) {
            rig.msc.SetLastWrite({c.code, MSC_EP_AFTER_SPEECH, MSC_REC_STATUS_INCOMPLETE});
        } else {
            rig.msc.SetLastWrite({MSC_SUCCESS, MSC_EP_AFTER_SPEECH, MSC_REC_STATUS_INCOMPLETE});
            rig.msc.QueueFetch({std::nullopt, MSC_REC_STATUS_INCOMPLETE, c.code});
        }
        rig.Start();
        rig.Listen();
        rig.dictation->SendCommand('s');
        // The key-up report carries the stop's failure code.
        EXPECT_EQ(rig.key_ups.WaitForCount(1), std::vector<int>{c.code});
        EXPECT_TRUE(rig.log.WaitFor("iat_record.cc stop listening failed " + std::to_string(c.code)));
        EXPECT_EQ(rig.Calls().back(), c.hint);
        if (c.where == kFetch) {
            EXPECT_TRUE(rig.log.Has("speech_recognizer.cc QISRGetResult failed! error code: " + std::to_string(c.code)));
            // Only the fetch path sends the speech-end notice, which the controller logs as a
            // recognizer error.
            EXPECT_TRUE(rig.log.Has("iat_record.cc Recognizer error " + std::to_string(c.code)));
        } else {
            EXPECT_TRUE(rig.log.Has("speech_recognizer.cc write LAST_SAMPLE failed: " + std::to_string(c.code)));
        }

        // The recognizer is idle again: the next start begins a new session.
        rig.Listen();
        rig.Quit();
        // The status text follows the report; after the quit everything has been said.
        if (c.shown) EXPECT_EQ(rig.results.calls(), std::vector<std::string>{c.shown});
        else EXPECT_TRUE(rig.results.calls().empty());
        std::vector<std::string> calls = rig.Calls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("begin", 0) == 0; }),
                  2);
    }
}

TEST_F(CloudDictationTest, TheLanguageIndexPicksTheSessionParameters) {
    // Pairs of index and expected table entry: indexes 0 to 6 pick their own entry, and any other,
    // such as 7, 9, -2 or 118, falls back to entry 0.
    const std::pair<int, int> cases[] = {{9, 0}, {5, 5}, {0, 0}, {6, 6}, {1, 1}, {7, 0}, {-2, 0}, {118, 0}};
    for (auto [index, entry] : cases) {
        Rig rig(index);
        rig.Start();
        rig.language_index = 3;  // a later change is not seen: the index is taken at the start
        rig.Listen();
        rig.Quit();
        std::vector<std::string> calls = rig.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], kLogin);
        // The second call begins the session with the chosen entry's parameters, unchanged.
        EXPECT_EQ(calls[1], "begin " + std::string(MscSessionParametersFor(entry))) << "index " << index;
    }
    // Entry 5 is the one whose parameters ask for the minnanese accent.
    Rig minnanese(5);
    minnanese.Start();
    minnanese.Listen();
    minnanese.Quit();
    EXPECT_NE(minnanese.Calls()[1].find("accent = minnanese"), std::string::npos);
}

TEST_F(CloudDictationTest, ANullIndexEndsTheLoginThreadAtOnce) {
    Rig rig;
    // Built by hand because Rig::Start always passes its own index.
    rig.dictation = std::make_unique<CloudDictation>(rig.results, [](int) {}, rig.msc, rig.wave_in);
    // Starting still succeeds; the login thread then returns 1 at once.
    ASSERT_TRUE(rig.dictation->Start(nullptr));
    rig.Quit();
    // Without an index there is no login, no session and no microphone device.
    EXPECT_TRUE(rig.Calls().empty());
    EXPECT_EQ(rig.wave_in.device(), nullptr);
}

TEST_F(CloudDictationTest, ALoginFailureIsLoggedAndDictationGoesOn) {
    Rig rig;
    // The login failure is only logged; the controller still runs, and Listen must see a session
    // begin.
    rig.msc.login_result = 10407;
    rig.Start();
    rig.Listen();
    EXPECT_TRUE(rig.log.Has("iat_record.cc MSPLogin failed , Error code 10407"));
}

TEST_F(CloudDictationTest, StartFailuresAreLoggedWithTheirCause) {
    // No device makes sr_init return -1, a device whose open fails makes it log the recorder's
    // code and return -4, and a failing session begin is returned as msc's code; in no case is
    // listening logged as started.
    const struct Case {
        int device_count;
        int open_result;
        int begin_error;
        std::vector<std::string> lines;
    } cases[] = {
        {0, kWaveInOk, MSC_SUCCESS, {"iat_record.cc speech recognizer init failed"}},
        {1, kWaveInBadFormat, MSC_SUCCESS,
         {"speech_recognizer.cc recorder open failed: -32", "iat_record.cc speech recognizer init failed"}},
        {1, kWaveInOk, MSC_ERROR_NET_TIMEOUT,
         {"speech_recognizer.cc QISRSessionBegin failed! error code: 10114", "iat_record.cc start listen failed 10114"}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.wave_in.device_count = static_cast<std::uint32_t>(c.device_count);
        rig.wave_in.open_result = c.open_result;
        rig.msc.begin_error = c.begin_error;
        rig.Start();
        rig.dictation->SendCommand('r');
        for (const std::string& line : c.lines) EXPECT_TRUE(rig.log.WaitFor(line)) << line;
        rig.Quit();
        EXPECT_FALSE(rig.log.Has("iat_record.cc Start Listening..."));
    }
}

// A null recognizer or null msc gives -3 before anything else is looked at, no device gives -1,
// and an open failure gives -4 after the recorder was destroyed.
TEST(SpeechRecognizerTest, InitCodes) {
    testing::ScriptedMsc msc;
    testing::LogCapture log;
    const struct Case {
        bool with_recognizer;
        bool with_msc;
        int device_count;
        int open_result;
        int expected;
    } cases[] = {
        {false, true, 1, kWaveInOk, -3},
        {true, false, 1, kWaveInOk, -3},
        {true, true, 0, kWaveInOk, -1},
        {true, true, 1, kWaveInNoDriver, -4},
        {true, true, 1, kWaveInOk, 0},
    };
    for (const Case& c : cases) {
        testing::ScriptedWaveIn wave_in;
        wave_in.device_count = static_cast<std::uint32_t>(c.device_count);
        wave_in.open_result = c.open_result;
        SpeechRecognizer sr;
        EXPECT_EQ(sr_init(c.with_recognizer ? &sr : nullptr, nullptr, kSpeechFromMic, kWaveMapper, {},
                          c.with_msc ? &msc : nullptr, &wave_in),
                  c.expected);
        EXPECT_EQ(sr.recorder != nullptr, c.expected == 0) << "a failed init keeps no recorder";
        // Called after every case, also after failed inits: FreeRecorder returns at once when
        // there is no recorder.
        sr_release(&sr);
    }
    EXPECT_TRUE(log.Has("speech_recognizer.cc recorder open failed: -6"));
}

TEST(SpeechRecognizerTest, AudioWrittenByTheCaller) {
    // The caller's own audio: no recorder, the writes go straight to the session.
    testing::ScriptedMsc msc;
    // Trace: the first written buffer reports a result ready, so it is fetched ("a", not complete,
    // hence no "|last"); the second write fails with 10200, which EndOnError turns into a
    // speech-end notice with that code and the "err" hint.
    msc.QueueWrite({MSC_SUCCESS, MSC_EP_IN_SPEECH, MSC_REC_STATUS_SUCCESS});
    msc.QueueFetch({"a", MSC_REC_STATUS_INCOMPLETE});
    msc.QueueWrite({10200, MSC_EP_IN_SPEECH, MSC_REC_STATUS_INCOMPLETE});
    std::vector<std::string> pieces;
    std::vector<int> ends;
    struct Seen {
        std::vector<std::string>* pieces;
        std::vector<int>* ends;
    } seen{&pieces, &ends};
    SpeechRecNotices notices;
    notices.on_result = [](const char* text, char last, void* user) {
        static_cast<Seen*>(user)->pieces->push_back(std::string(text) + (last ? "|last" : ""));
    };
    notices.on_speech_end = [](int reason, void* user) { static_cast<Seen*>(user)->ends->push_back(reason); };
    notices.user = &seen;
    SpeechRecognizer sr;
    // With kSpeechFromUser no device is counted or opened, so wave_in may be null; the parameters
    // go to the session begin unchanged.
    ASSERT_EQ(sr_init(&sr, "result_encoding = utf8", kSpeechFromUser, kWaveMapper, notices, &msc, nullptr), 0);
    EXPECT_EQ(sr.recorder, nullptr);
    EXPECT_EQ(sr_write_audio(nullptr, "x", 1), -3);
    ASSERT_EQ(sr_start_listening(&sr), 0);
    // A null buffer or zero length returns 0 without calling msc, so only two writes appear in the
    // call log.
    EXPECT_EQ(sr_write_audio(&sr, nullptr, 5), 0);
    EXPECT_EQ(sr_write_audio(&sr, "xy", 0), 0);
    EXPECT_EQ(sr_write_audio(&sr, "xy", 2), 0);
    EXPECT_EQ(sr_write_audio(&sr, "zz", 2), 10200) << "a failing write ends the session";
    // After the failure the recognizer is idle and holds no session.
    EXPECT_EQ(sr.state.load(), 0);
    EXPECT_EQ(sr.session_id, nullptr);
    EXPECT_EQ(pieces, std::vector<std::string>{"a"});
    EXPECT_EQ(ends, std::vector<int>{10200});
    // No last-sample write appears: the session ended on the failed write.
    EXPECT_EQ(msc.calls(), (std::vector<std::string>{"begin result_encoding = utf8", "write 2 1", "fetch", "write 2 2",
                                                     "end err"}));
    sr_release(&sr);
}

}  // namespace
}  // namespace parlomo
