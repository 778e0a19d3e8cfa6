// kwo_asr_release while the engine holds a session's start, stop, recognition or cancel,
// with the gated engine (gated_engine_plugin.cc) standing in for the engines: the release
// answers 18 for as long as the session counts as open, the session refuses new calls
// (16) once its stop has begun, and the engine is never released under a call, called
// after its release, or stopped beside another call on the same engine. Also run under
// ThreadSanitizer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/asr/tests/plugin_probe.h"
#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_sys.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using asrtest::PluginCall;

// Only a bound on waits for what must come: a hang detector, not a measure.
constexpr std::chrono::seconds kHang(60);

fs::path Folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

bool Loaded(const std::string& library) {
    void* handle = dlopen((Folder() / ("lib" + library + ".so")).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

void LetEverythingGo() {
    for (PluginCall call : {PluginCall::kStart, PluginCall::kRecog, PluginCall::kCancel,
                            PluginCall::kStop}) {
        asrtest::ProbeLetGo(call);
    }
}

// What kwo_asr_release answered on a thread of its own, or kReleaseBlocked when it had not
// answered within the hang bound (it is then unblocked by letting every held call go).
constexpr int kReleaseBlocked = -100;
int ReleaseOnAnotherThread() {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int rc = 0;
    std::thread release([&] {
        int code = kwo_asr_release();
        std::lock_guard<std::mutex> lock(mutex);
        rc = code;
        done = true;
        answered.notify_all();
    });
    bool in_time = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        in_time = answered.wait_for(lock, kHang, [&] { return done; });
    }
    if (!in_time) LetEverythingGo();
    release.join();
    return in_time ? rc : kReleaseBlocked;
}

// Threads of one case: on the way out, whatever happened, every gate opens and every thread
// is joined, so that a failed assertion cannot leave a thread behind.
class CaseThreads {
public:
    ~CaseThreads() {
        LetEverythingGo();
        JoinAll();
    }
    void Run(std::function<void()> body) { threads_.emplace_back(std::move(body)); }
    void JoinAll() {
        for (auto& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

private:
    std::vector<std::thread> threads_;
};

class ConcurrentRelease : public ::testing::Test {
protected:
    void SetUp() override {
        std::string config = "appKey=app,cloudUrl=http://127.0.0.1:9/asr,loglevel=5,"
                             "logfilepath=" + dir_.path().string() + ",maxsessioncount=8";
        ASSERT_EQ(kwo_init(config.c_str()), 0);
        asrtest::ProbeReset();
    }
    void TearDown() override {
        kwo_asr_release();
        kwo_release();
    }

    // A voice check touches no engine: its answer tells whether the session still takes
    // calls without adding one to the engine's counts.
    int VoiceCheck(int id) {
        AsrVoiceCheckResult check;
        return kwo_asr_voice_check(id, ASR_VOICE_CHECK_FLAG_START, sdktest::Bytes(silence_),
                                   sdktest::ByteCount(silence_), "vadmode=energy", &check);
    }

    void ExpectNoFaults() {
        asrtest::ProbeFaults faults = asrtest::ProbeFaultsSoFar();
        EXPECT_EQ(faults.calls_after_release, 0);
        EXPECT_EQ(faults.release_during_call, 0);
        EXPECT_EQ(faults.stop_overlapping, 0);
        EXPECT_EQ(faults.calls_after_stop, 0);
    }

    testsupport::TempDir dir_;
    sdktest::Pcm silence_ = sdktest::Silence(100);
    std::vector<char> audio_ = std::vector<char>(3200);
};

constexpr const char* kSession = "capkey=asr.local.freetalk";

TEST_F(ConcurrentRelease, WhileTheEngineHoldsACall) {
    const struct {
        const char* what;
        PluginCall slow;      // the call the engine holds until the test lets it go
        bool stop_meanwhile;  // a stop from a third thread while the call is held
        int slow_result;      // of the held call, once let go
        int cancels;          // KwoAsrTaskCancel calls the engine saw
    } cases[] = {
        // The count of sessions includes a start still in its engine.
        {"start", PluginCall::kStart, false, 0, 0},
        // The slot is freed only after the engine's stop returned.
        {"stop", PluginCall::kStop, false, 0, 0},
        {"recognition", PluginCall::kRecog, false, 0, 0},
        // The stop cancels the running recognition once and waits for it to leave the
        // engine; the recognition still delivers what its engine returns.
        {"recognition, stopped meanwhile", PluginCall::kRecog, true, 0, 1},
        {"cancel", PluginCall::kCancel, false, 0, 1},
        // A cancel already running is waited for, not doubled.
        {"cancel, stopped meanwhile", PluginCall::kCancel, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        asrtest::ProbeReset();
        ASSERT_EQ(kwo_asr_init("datapath=/tmp"), 0);
        int id = -1;
        if (c.slow != PluginCall::kStart) {
            ASSERT_EQ(kwo_asr_session_start(kSession, &id), 0);
        }
        const bool stopping = c.slow == PluginCall::kStop || c.stop_meanwhile;

        asrtest::ProbeHold(c.slow);
        int slow_rc = -1;
        int stop_rc = -1;
        CaseThreads threads;
        threads.Run([&] {
            switch (c.slow) {
                case PluginCall::kStart:
                    slow_rc = kwo_asr_session_start(kSession, &id);
                    break;
                case PluginCall::kStop:
                    slow_rc = kwo_asr_session_stop(id);
                    break;
                case PluginCall::kCancel:
                    slow_rc = kwo_asr_task_cancel(id);
                    break;
                default: {
                    AsrRecogResult result;
                    slow_rc = kwo_asr_recog(id, audio_.data(), 3200, nullptr, nullptr, &result);
                    EXPECT_EQ(result.count, 1u);
                    if (result.count == 1) {
                        EXPECT_STREQ(result.items[0].text, "gated");
                    }
                    kwo_asr_free_recog_result(&result);
                }
            }
        });
        ASSERT_TRUE(asrtest::ProbeWaitHeld(c.slow, 1, kHang));
        if (c.stop_meanwhile) {
            threads.Run([&] { stop_rc = kwo_asr_session_stop(id); });
            // The stop has begun once the session refuses calls, and has cancelled what it
            // cancels once the engine saw it.
            ASSERT_TRUE(testsupport::WaitUntil([&] { return VoiceCheck(id) == 16; }, kHang));
            ASSERT_TRUE(testsupport::WaitUntil(
                [&] { return asrtest::ProbeCount(PluginCall::kCancel) == c.cancels; }, kHang));
        }

        EXPECT_EQ(ReleaseOnAnotherThread(), KWO_ERR_SESSIONS_OPEN);
        if (stopping) {
            // Refused by the core: the engine sees none of them.
            const int recogs = asrtest::ProbeCount(PluginCall::kRecog);
            const int confirms = asrtest::ProbeCount(PluginCall::kConfirm);
            AsrRecogResult result;
            AsrConfirmInfo confirm{const_cast<char*>("ok")};
            EXPECT_EQ(kwo_asr_recog(id, audio_.data(), 3200, nullptr, nullptr, &result), 16);
            EXPECT_EQ(kwo_asr_task_cancel(id), 16);
            EXPECT_EQ(kwo_asr_confirm(id, &confirm), 16);
            EXPECT_EQ(VoiceCheck(id), 16);
            EXPECT_EQ(kwo_asr_session_stop(id), 16);  // one stop per session
            EXPECT_EQ(asrtest::ProbeCount(PluginCall::kRecog), recogs);
            EXPECT_EQ(asrtest::ProbeCount(PluginCall::kConfirm), confirms);
            EXPECT_EQ(ReleaseOnAnotherThread(), KWO_ERR_SESSIONS_OPEN);  // still
        }
        EXPECT_EQ(asrtest::ProbeReleases(), 0);

        asrtest::ProbeLetGo(c.slow);
        threads.JoinAll();
        EXPECT_EQ(slow_rc, c.slow_result);
        if (c.stop_meanwhile) {
            EXPECT_EQ(stop_rc, 0);
        }
        if (!stopping) {
            EXPECT_EQ(kwo_asr_session_stop(id), 0);
        }
        EXPECT_EQ(kwo_asr_release(), 0);
        EXPECT_FALSE(Loaded("kwo_asr_local_ft_recog"));
        EXPECT_EQ(asrtest::ProbeReleases(), 1);
        EXPECT_EQ(asrtest::ProbeCount(PluginCall::kCancel), c.cancels);
        EXPECT_EQ(asrtest::ProbeCount(PluginCall::kStop), 1);
        ExpectNoFaults();
    }
}

// A double-channel stop while both channels' fetches are held: the stop waits for them,
// release answers 18 meanwhile, and the waiting fetch learns of the stop (16) instead of
// waiting out its time limits.
TEST_F(ConcurrentRelease, DoubleChannelStoppedWhileItsChannelsFetch) {
    ASSERT_EQ(kwo_asr_init("datapath=/tmp"), 0);
    int id = -1;
    // Time limits far beyond the test: only the stop can end the fetch.
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.local.freetalk,realtime=yes,"
                                    "timeoutFirst=600000,timeoutSecond=600000#"
                                    "capkey=asr.cloud.freetalk,realtime=yes",
                                    &id),
              0);
    ASSERT_GE(id, 65536);
    AsrRecogResult fed;
    ASSERT_EQ(kwo_asr_recog(id, audio_.data(), 3200, nullptr, nullptr, &fed), 0);
    kwo_asr_free_recog_result(&fed);

    asrtest::ProbeHold(PluginCall::kRecog);
    int fetch_rc = -1;
    int stop_rc = -1;
    CaseThreads threads;
    threads.Run([&] {
        AsrRecogResult result;
        fetch_rc = kwo_asr_recog(id, nullptr, 0, nullptr, nullptr, &result);
        EXPECT_EQ(result.count, 0u);
        kwo_asr_free_recog_result(&result);
    });
    ASSERT_TRUE(asrtest::ProbeWaitHeld(PluginCall::kRecog, 2, kHang));  // both channels
    threads.Run([&] { stop_rc = kwo_asr_session_stop(id); });
    // The stop of the first channel has begun once it cancelled that channel's fetch.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return asrtest::ProbeCount(PluginCall::kCancel) >= 1; }, kHang));
    EXPECT_EQ(ReleaseOnAnotherThread(), KWO_ERR_SESSIONS_OPEN);
    EXPECT_EQ(asrtest::ProbeReleases(), 0);

    asrtest::ProbeLetGo(PluginCall::kRecog);
    threads.JoinAll();
    EXPECT_EQ(fetch_rc, KWO_ERR_SESSION_INVALID);
    EXPECT_EQ(stop_rc, 0);
    EXPECT_EQ(kwo_asr_recog(id, nullptr, 0, nullptr, nullptr, &fed), KWO_ERR_SESSION_INVALID);
    EXPECT_EQ(kwo_asr_release(), 0);
    EXPECT_FALSE(Loaded("kwo_asr_local_ft_recog"));
    EXPECT_FALSE(Loaded("kwo_asr_cloud_recog"));
    EXPECT_EQ(asrtest::ProbeReleases(), 2);  // one per library
    EXPECT_EQ(asrtest::ProbeCount(PluginCall::kStop), 2);
    ExpectNoFaults();
}

}  // namespace
