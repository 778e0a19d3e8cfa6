// Configuration strings: parsing, rebuilding and checking against kwo_asr's key tables.
#include <gtest/gtest.h>

#include <string>

#include "sdk/asr/asr_key_tables.h"
#include "sdk/common/config_assistant.h"
#include "sdk/common/config_map.h"
#include "sdk/include/kwo_errors.h"

namespace {

using kwo::ConfigMap;

struct ParseCase {
    const char* text;
    bool ok;
    const char* rebuilt;
};

// Each row parses into a map that already holds a stale entry. The rebuilt text shows that parsing
// clears the map first and leaves it empty on failure. It also lowercases keys but not values,
// trims blanks, skips empty items, splits at the first '=', lets the last duplicate key win and
// rebuilds in sorted key order. An item without '=', or with an empty or blank key or value,
// fails.
TEST(ConfigParse, TableOfStrings) {
    const ParseCase cases[] = {
        {nullptr, true, ""},
        {"", true, ""},
        {" capkey = asr.local.freetalk , audioformat=pcm16k16bit,", true,
         "audioformat=pcm16k16bit,capkey=asr.local.freetalk"},
        {",,a=1,, ,", true, "a=1"},
        {"a=1,\tb=2\r\n", true, "a=1,b=2"},
        {"CapKey=ASR.Local", true, "capkey=ASR.Local"},
        {"url=http://h/p?x=1=2", true, "url=http://h/p?x=1=2"},
        {"Key=1,KEY=2", true, "key=2"},
        {"KEY=2,key=1", true, "key=1"},
        {"vadThreshold=10,capkey=asr.cloud.freetalk", true,
         "capkey=asr.cloud.freetalk,vadthreshold=10"},
        {"capkey", false, ""},
        {"a=1,capkey", false, ""},
        {"capkey=", false, ""},
        {"=x", false, ""},
        {"a= ,b=1", false, ""},
        {" = 1", false, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        ConfigMap map{{"stale", "1"}};
        EXPECT_EQ(kwo::ParseConfig(c.text, &map), c.ok);
        EXPECT_EQ(kwo::RebuildConfig(map), c.rebuilt);
    }
}

// Key lookup ignores case, but ConfigIsYes matches only the lowercase value "yes" and is false for
// an absent key.
TEST(ConfigParse, LookupIgnoresCaseAndBooleansAreExact) {
    ConfigMap map;
    ASSERT_TRUE(kwo::ParseConfig("vadthreshold=7,realtime=yes,addpunc=YES", &map));
    ASSERT_NE(kwo::FindConfigValue(map, "vadThreshold"), nullptr);
    EXPECT_EQ(*kwo::FindConfigValue(map, "VADTHRESHOLD"), "7");
    EXPECT_TRUE(kwo::ConfigIsYes(map, "realTime"));
    EXPECT_FALSE(kwo::ConfigIsYes(map, "addpunc"));
    EXPECT_FALSE(kwo::ConfigIsYes(map, "absent"));
}

// Per these rows, a leading '+', empty text, a trailing blank or an exponent is refused. A value
// beyond int range is clamped to 2147483647.
TEST(ConfigParse, IntegerRule) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {{"30", true, 30}, {"-5", true, -5},  {"+5", false, 0},
                          {"", false, 0},   {"5 ", false, 0},  {"1e3", false, 0},
                          {"5-3", true, 5}, {"-", true, 0},    {"99999999999", true, 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 0;
        EXPECT_EQ(kwo::ParseConfigInt(c.text, &value), c.ok);
        // A refused text is not checked for a value, since only accepted rows carry a meaningful
        // one.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

enum Table { kInit, kSession, kRecog, kGrammar, kVoiceCheck };

// Maps each row's table tag to kwo_asr's key table. The empty table after the switch only serves
// values outside the enum.
kwo::KeyTable TableOf(Table table) {
    switch (table) {
        case kInit: return kwo::InitKeyTable();
        case kSession: return kwo::SessionKeyTable();
        case kRecog: return kwo::RecogKeyTable();
        case kGrammar: return kwo::GrammarKeyTable();
        case kVoiceCheck: return kwo::VoiceCheckKeyTable();
    }
    return {};
}

struct CheckCase {
    Table table;
    const char* text;
    int table_code;  // ConfigAssistant::CheckAndRebuild
    int range_code;  // CheckVadConfigRanges after a passing table check
};

TEST(ConfigCheck, TableOfCases) {
    // The rows show two stages. The table check rejects values outside a key's list or bounds
    // (candnum 1..10, netTimeout 1..30, realtime and vadmode matched with case) and a missing
    // capkey in the session and grammar tables. maxseconds (1..60), vadhead and vadtail (0..30000)
    // and vadthreshold above 100 are left to CheckVadConfigRanges, and robotid and property pass.
    const CheckCase cases[] = {
        {kSession, "capkey=asr.local.freetalk", 0, 0},
        {kSession, "capkey=a,realtime=YES", KWO_ERR_CONFIG_INVALID, 0},
        {kSession, "capkey=a,realtime=rt", 0, 0},
        {kSession, "capkey=a,candnum=0", KWO_ERR_CONFIG_INVALID, 0},
        {kSession, "capkey=a,candnum=11", KWO_ERR_CONFIG_INVALID, 0},
        {kSession, "capkey=a,candnum=10", 0, 0},
        {kSession, "capkey=a,netTimeout=30", 0, 0},
        {kSession, "capkey=a,netTimeout=31", KWO_ERR_CONFIG_INVALID, 0},
        {kSession, "capkey=a,netTimeout=0", KWO_ERR_CONFIG_INVALID, 0},
        {kSession, "capkey=a,maxseconds=61", 0, KWO_ERR_CONFIG_INVALID},
        {kSession, "capkey=a,maxseconds=60", 0, 0},
        {kSession, "capkey=a,maxseconds=+5", 0, KWO_ERR_CONFIG_INVALID},
        {kSession, "capkey=a,maxseconds=0", 0, KWO_ERR_CONFIG_INVALID},
        {kSession, "capkey=a,vadtail=30000,vadhead=0,vadseg=0", 0, 0},
        {kSession, "capkey=a,vadhead=30001", 0, KWO_ERR_CONFIG_INVALID},
        {kSession, "capkey=a,vadtail=-1", 0, KWO_ERR_CONFIG_INVALID},
        {kSession, "capkey=a,VADTHRESHOLD=101", 0, KWO_ERR_CONFIG_INVALID},
        {kSession, "capkey=a,vadmode=ENERGY", KWO_ERR_CONFIG_INVALID, 0},
        {kSession, "capkey=a,addpunc=yes|no", KWO_ERR_CONFIG_INVALID, 0},
        {kSession, "audioformat=pcm16k16bit", KWO_ERR_CAPKEY_MISSING, 0},
        {kSession, "capkey=a,robotid=7,property=x", 0, 0},
        {kGrammar, "grammartype=jsgf", KWO_ERR_CAPKEY_MISSING, 0},
        {kGrammar, "capkey=asr.local.grammar.v4,grammartype=abnf", KWO_ERR_CONFIG_INVALID, 0},
        {kInit, "fileflag=android_so", 0, 0},
        {kInit, "fileflag=elf", KWO_ERR_CONFIG_INVALID, 0},
        {kRecog, "candnum=3,vadmode=energy", 0, 0},
        {kRecog, "needContent=maybe", KWO_ERR_CONFIG_INVALID, 0},
        {kVoiceCheck, "audioformat=pcm8k16bit", 0, 0},
        {kVoiceCheck, "audioformat=alaw8k8bit", KWO_ERR_CONFIG_INVALID, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.text);
        ConfigMap map;
        // Every row must parse, so only the check is under test.
        ASSERT_TRUE(kwo::ParseConfig(c.text, &map));
        kwo::KeyTable table = TableOf(c.table);
        EXPECT_EQ(kwo::ConfigAssistant::CheckAndRebuild(map, table.rows, table.count),
                  c.table_code);
        // Range codes are only meaningful once the table check has passed, so they are skipped
        // otherwise.
        if (c.table_code == 0) {
            EXPECT_EQ(kwo::CheckVadConfigRanges(map), c.range_code);
        }
    }
}

// CheckAndRebuild inserts defaults for missing keys and keeps the given values. The session row
// therefore comes back with 17 keys in sorted order, while the recog and voice-check tables add
// nothing to an empty configuration.
TEST(ConfigCheck, DefaultsAreInsertedInKeyOrderAndValuesKept) {
    struct Case {
        Table table;
        const char* text;
        const char* rebuilt;
    };
    const Case cases[] = {
        {kSession, "capkey=asr.local.freetalk,vadhead=300",
         "addpunc=no,audioformat=pcm16k16bit,candnum=10,capkey=asr.local.freetalk,context=yes,"
         "dialogmode=freetalk,isfile=no,maxseconds=30,needcontent=yes,nettimeout=8,"
         "realtime=no,vadhead=300,vadmode=engine,vadseg=500,vadswitch=yes,vadtail=500,"
         "vadthreshold=10"},
        {kInit, "", "fileflag=none"},
        {kInit, "initCapkeys=asr.local.freetalk", "fileflag=none,initcapkeys=asr.local.freetalk"},
        {kGrammar, "capkey=asr.local.grammar.v4", "capkey=asr.local.grammar.v4,grammartype=jsgf,isfile=no"},
        {kRecog, "", ""},
        {kVoiceCheck, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConfigMap map;
        ASSERT_TRUE(kwo::ParseConfig(c.text, &map));
        kwo::KeyTable table = TableOf(c.table);
        ASSERT_EQ(kwo::ConfigAssistant::CheckAndRebuild(map, table.rows, table.count), 0);
        // The rebuilt text lowercases initCapkeys, just as parsing did.
        EXPECT_EQ(kwo::RebuildConfig(map), c.rebuilt);
    }
}

}  // namespace
