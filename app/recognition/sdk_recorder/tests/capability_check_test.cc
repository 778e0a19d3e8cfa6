// The capability check of the SDK recorder client: which keys the list holds and what the
// key says about where and how it recognizes.
#include "app/recognition/sdk_recorder/capability_check.h"

#include <gtest/gtest.h>

namespace parlomo {
namespace {

TEST(CapabilityCheck, FindsTheKeyAndReadsItsKind) {
    const std::vector<std::string> listed = {"asr.cloud.freetalk", "ASR.Cloud.FreeTalk.Uyghur",
                                             "asr.cloud.grammar", "asr.cloud.dialog",
                                             "asr.local.freetalk", "asr.local.grammar.v4"};
    struct Case {
        const char* key;
        std::vector<std::string> listed;
        int local, kind;
        bool cloud_grammar;
    };
    const Case cases[] = {
        {"asr.cloud.freetalk", listed, 0, 0, false},
        {"asr.cloud.freetalk.uyghur", listed, 0, 0, false},  // the list's case differs
        {"asr.cloud.grammar", listed, 0, 1, true},
        {"asr.cloud.dialog", listed, 0, -1, false},
        {"asr.local.freetalk", listed, 1, 0, false},
        {"asr.local.grammar.v4", listed, 1, 1, false},
        {"asr.cloud.freetalk.kazak", listed, -1, -1, false},  // not listed: unknown, not refused
        {"asr.cloud.grammar.v2", listed, -1, -1, false},
        {"asr.cloud", listed, -1, -1, false},  // a prefix of listed keys is not one of them
        {"asr.cloud.freetalk", {}, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const CapabilityInfo info = CheckCapability(c.key, c.listed);
        EXPECT_EQ(info.local, c.local);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(IsCloudGrammar(info), c.cloud_grammar);
    }
}

}  // namespace
}  // namespace parlomo
