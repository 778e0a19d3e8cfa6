// The recorder's configuration rules: splitting a start text at "#", the defaults it adds,
// "continuous", and the device settings it reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sdk/common/config_map.h"
#include "sdk/recorder/recorder_config.h"

namespace {

using kwo::ConfigMap;

// A text without any "#" gives nullopt for cloud, while a trailing "#" gives "". This keeps an
// absent cloud part distinct from an empty one. Only the first "#" splits, so "a=1#b=2#c=3" leaves
// "b=2#c=3" as the cloud part.
TEST(RecorderConfig, SplitsAtTheFirstHash) {
    struct Case {
        const char* text;
        const char* main;
        std::optional<std::string> cloud;
    };
    const Case cases[] = {
        {"", "", std::nullopt},
        {"capkey=a", "capkey=a", std::nullopt},
        {"capkey=a#capkey=b", "capkey=a", "capkey=b"},
        {"capkey=a#", "capkey=a", ""},
        {"#capkey=b", "", "capkey=b"},
        {"a=1#b=2#c=3", "a=1", "b=2#c=3"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's text, since otherwise the loop does not show which
        // case failed.
        SCOPED_TRACE(c.text);
        kwo::RecorderConfigParts parts = kwo::SplitRecorderConfig(c.text);
        EXPECT_EQ(parts.main, c.main);
        EXPECT_EQ(parts.cloud, c.cloud);
    }
}

// Parsed, completed with the defaults and rebuilt as the recorder hands it to the core.
TEST(RecorderConfig, DefaultsAreAddedOnlyWhereAbsent) {
    struct Case {
        const char* text;
        const char* rebuilt;  // nullptr: the text does not parse
    };
    // In the expected texts, keys are lower-cased and trimmed, empty entries between commas
    // vanish, and the rebuilt keys come out in alphabetical order. A key without "=", an empty key
    // or an empty value makes the whole text fail.
    const Case cases[] = {
        {"", "encode=speex,realtime=yes"},
        {"capkey=asr.local.freetalk", "capkey=asr.local.freetalk,encode=speex,realtime=yes"},
        {" Encode = opus , REALTIME=no ", "encode=opus,realtime=no"},
        {"realtime=no,,  ,", "encode=speex,realtime=no"},
        {"CapKey=asr.cloud.freetalk,audioFormat=pcm8k16bit",
         "audioformat=pcm8k16bit,capkey=asr.cloud.freetalk,encode=speex,realtime=yes"},
        {"capkey", nullptr},
        {"=speex", nullptr},
        {"encode=", nullptr},
        {"a=1,b", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConfigMap map;
        const bool parsed = kwo::ParseConfig(c.text, &map);
        // ASSERT stops at the first parse mismatch. Cases that fail to parse skip the defaults and
        // the rebuild, because their map contents are not specified.
        ASSERT_EQ(parsed, c.rebuilt != nullptr);
        if (!parsed) continue;
        // Adds encode=speex and realtime=yes only for missing keys. " Encode = opus " keeps opus,
        // which shows the presence check runs after lower-casing.
        kwo::AppendRecorderConfigDefault(&map);
        EXPECT_EQ(kwo::RebuildConfig(map), c.rebuilt);
    }
}

TEST(RecorderConfig, ContinuousIsTakenOutAndOnlyYesCounts) {
    struct Case {
        const char* text;
        bool continuous;
        const char* rest;
    };
    // The key matches in any case ("CONTINUOUS"), but only the exact value "yes" counts. "YES" and
    // "yes please" give false. In every case the entry is removed, so the rebuilt rest never
    // contains it.
    const Case cases[] = {
        {"capkey=a,continuous=yes", true, "capkey=a"},
        {"capkey=a,CONTINUOUS=yes", true, "capkey=a"},
        {"capkey=a,continuous=YES", false, "capkey=a"},
        {"capkey=a,continuous=no", false, "capkey=a"},
        {"capkey=a,continuous=yes please", false, "capkey=a"},
        {"capkey=a", false, "capkey=a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConfigMap map;
        ASSERT_TRUE(kwo::ParseConfig(c.text, &map));
        EXPECT_EQ(kwo::TakeContinuous(&map), c.continuous);
        EXPECT_EQ(kwo::RebuildConfig(map), c.rest);
    }
}

TEST(RecorderConfig, DeviceSettings) {
    using Error = kwo::DeviceSettingsError;
    struct Case {
        const char* text;
        Error error;
        uint32_t rate;
        uint32_t buffer;
        int device;
    };
    // The buffer is one fifth of the rate in both formats: 16000 gives 3200 and 8000 gives 1600.
    // Without deviceid, or with a value like "x3" or "0x10", the device stays -1. An oversized
    // number is clamped to 2147483647.
    const Case cases[] = {
        {"", Error::kNone, 16000, 3200, -1},
        {"audioformat=pcm16k16bit", Error::kNone, 16000, 3200, -1},
        {"audioformat=pcm8k16bit", Error::kNone, 8000, 1600, -1},
        {"audioformat=PCM8K16BIT", Error::kNone, 8000, 1600, -1},
        // Searched as a part of the value; 16 kHz is looked for first.
        {"audioformat=xpcm8k16bitx", Error::kNone, 8000, 1600, -1},
        {"audioformat=pcm8k16bit+pcm16k16bit", Error::kNone, 16000, 3200, -1},
        {"audioformat=pcm16k8bit", Error::kAudioFormat, 0, 0, 0},
        {"audioformat=alaw16k", Error::kAudioFormat, 0, 0, 0},
        {"deviceid=3", Error::kNone, 16000, 3200, 3},
        {"deviceid=-1", Error::kNone, 16000, 3200, -1},
        {"deviceid=12-4", Error::kNone, 16000, 3200, 12},  // read as atoi reads it
        {"deviceid=x3", Error::kNone, 16000, 3200, -1},
        {"deviceid=3 ", Error::kNone, 16000, 3200, 3},     // values are trimmed
        {"deviceid=0x10", Error::kNone, 16000, 3200, -1},
        {"deviceid=99999999999", Error::kNone, 16000, 3200, 2147483647},
        {"audioformat=pcm8k16bit,deviceid=2", Error::kNone, 8000, 1600, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConfigMap map;
        ASSERT_TRUE(kwo::ParseConfig(c.text, &map));
        kwo::DeviceSettings settings;
        settings.samples_per_sec = 1;  // a failure leaves the settings as they were
        // ASSERT so that a wrong error code ends the case before any fields are compared.
        ASSERT_EQ(kwo::ReadDeviceSettings(map, &settings), c.error);
        // On failure only the sentinel is compared. The other fields carry no expected values.
        if (c.error != Error::kNone) {
            EXPECT_EQ(settings.samples_per_sec, 1u);
            continue;
        }
        EXPECT_EQ(settings.samples_per_sec, c.rate);
        EXPECT_EQ(settings.buffer_bytes, c.buffer);
        EXPECT_EQ(settings.device_id, c.device);
    }
}

}  // namespace
