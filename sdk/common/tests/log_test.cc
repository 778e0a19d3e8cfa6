// The SDK's log through the real kwo_sys log file: words the user spoke or was answered
// with reach it only at the trace level a developer turns on; the usual levels get lengths.
#include <gtest/gtest.h>

#include <string>

#include "sdk/common/vu_log.h"
#include "sdk/include/kwo_sys.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SdkLog, TextReachesTheLogOnlyAtTheTraceLevel) {
    const std::string words = "turn on the kitchen light";
    struct {
        int level;
        bool text_logged;
    } cases[] = {{1, false}, {3, false}, {4, false}, {5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        testsupport::TempDir dir;
        const std::string config = "appKey=a,developerKey=d,logfilepath=" + dir.path().string() +
                                   ",loglevel=" + std::to_string(c.level);
        ASSERT_EQ(kwo_init(config.c_str()), 0);
        kwo::LogTextSize(kwo::kLogError, "T", "M", "Dialog Input", words);
        kwo_release();
        const std::string log = testsupport::ReadFile(dir / "kwo_sdk.log");
        EXPECT_NE(log.find("[T][M] Dialog Input: 25 bytes"), std::string::npos) << log;
        EXPECT_EQ(log.find("kitchen") != std::string::npos, c.text_logged) << log;
    }
}

}  // namespace
