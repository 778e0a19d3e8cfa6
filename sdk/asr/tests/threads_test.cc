// Many threads starting, recognizing on, cancelling and stopping sessions at once. Run under
// ThreadSanitizer as well (a build with -DPARLOMO_TSAN=ON).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_sys.h"
#include "tests/support/temp_dir.h"

namespace {

// Eight threads each run twenty-five rounds of start, audio call, optional cancel, fetch and stop
// against one SDK set up with a cap of twelve sessions. Any unexpected code goes into a shared
// atomic count, so a failure in any thread fails the test. A refusal for too many sessions is
// counted apart and is allowed, as long as at least one round gets a session.
TEST(AsrThreads, ManySessionsAtOnce) {
    testsupport::TempDir dir;
    std::string sys = "appKey=app,cloudUrl=http://127.0.0.1:9/asr,loglevel=5,logfilepath=" +
                      dir.path().string() + ",maxsessioncount=12";
    ASSERT_EQ(kwo_init(sys.c_str()), 0);
    ASSERT_EQ(kwo_asr_init("datapath=/tmp"), 0);

    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::atomic<int> failures{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            char audio[3200] = {};
            for (int round = 0; round < kRounds; ++round) {
                // A round is dual when (t + round) % 4 == 0, for example t=3, round=1. Otherwise
                // odd threads take the cloud key and even threads the local key.
                const bool dual = (t + round) % 4 == 0;
                std::string config =
                    dual ? "capkey=asr.local.freetalk,realtime=yes,testscore=90#"
                           "capkey=asr.cloud.freetalk,realtime=yes,testdelayms=20"
                         : std::string(t % 2 ? "capkey=asr.cloud.freetalk" : "capkey=asr.local.freetalk") +
                               ",realtime=yes,testtext=t" + std::to_string(t);
                int id = -1;
                int rc = kwo_asr_session_start(config.c_str(), &id);
                // A refused round skips recognition and stop entirely, since no session id was
                // handed out.
                if (rc == KWO_ERR_TOO_MANY_SESSIONS) {
                    ++refused;  // more threads than sessions allowed: a fair answer
                    continue;
                }
                if (rc != 0) {
                    ++failures;
                    continue;
                }
                AsrRecogResult result;
                rc = kwo_asr_recog(id, audio, sizeof audio, nullptr, nullptr, &result);
                if (rc != 211) ++failures;
                // Rounds 0, 5, 10, 15 and 20 cancel between the audio call and the fetch: five of
                // every thread's twenty-five.
                if (round % 5 == 0) kwo_asr_task_cancel(id);
                // The fetch with no audio must still answer 0 after a cancel.
                rc = kwo_asr_recog(id, nullptr, 0, nullptr, nullptr, &result);
                if (rc != 0) ++failures;
                // The text is checked only on single-engine rounds that were not cancelled. Its
                // expected value is "t" plus the thread number, as set in the config.
                if (!dual && round % 5 != 0 &&
                    (result.count != 1 || std::string(result.items[0].text) != "t" + std::to_string(t))) {
                    ++failures;
                }
                kwo_asr_free_recog_result(&result);
                if (kwo_asr_session_stop(id) != 0) ++failures;
                kwo_asr_get_request_serial_number();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    // Fails only if every one of the 200 rounds was refused.
    EXPECT_LT(refused, kThreads * kRounds);
    EXPECT_EQ(kwo_asr_release(), 0);
    kwo_release();
}

}  // namespace
