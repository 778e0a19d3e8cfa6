// The parameter texts of login and session begin: the program's own strings parse to the
// settings they mean, and every malformed or unsupported value is refused.
#include <gtest/gtest.h>

#include "outside/msc/login_settings.h"
#include "outside/msc/parameter_list.h"
#include "outside/msc/session_settings.h"
#include "outside/speech_recognizer/english_model.h"

namespace msc {
namespace {

// Empty or blank text gives an empty list. Keys and values are trimmed, keys are lowercased while
// values keep their case ("GB2312"), and empty entries between commas are skipped. A repeated key
// keeps its last value, a key with nothing after '=' gets an empty value, and only the first '='
// splits an entry, so "x = y = z" yields the value "y = z".
TEST(ParameterList, SplitsTrimsAndLowersKeys) {
    struct Case {
        const char* text;
        ParameterList expected;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"appid = 7d31b0e4, work_dir = .", {{"appid", "7d31b0e4"}, {"work_dir", "."}}},
        {"a=1,b=2", {{"a", "1"}, {"b", "2"}}},
        {"  Sample_Rate  =  8000  ", {{"sample_rate", "8000"}}},
        {"a = 1,, ,b = 2,", {{"a", "1"}, {"b", "2"}}},
        {"a = 1, a = 2", {{"a", "2"}}},
        {"key =", {{"key", ""}}},
        {"x = y = z", {{"x", "y = z"}}},
        {"encoding = GB2312", {{"encoding", "GB2312"}}},
    };
    for (const Case& c : cases) {
        ParameterList parsed;
        std::string error;
        ASSERT_TRUE(ParseParameterList(c.text, &parsed, &error)) << c.text << ": " << error;
        EXPECT_EQ(parsed, c.expected) << c.text;
    }
}

TEST(ParameterList, RefusesEntriesWithoutNameOrValue) {
    // An entry with no '=' or with an empty name fails the whole text, even when other entries are
    // fine, as in ",,x,,".
    for (const char* text : {"appid", "appid = 1, work_dir", "= 5", "a = 1,  = 2", ",,x,,"}) {
        ParameterList parsed;
        std::string error;
        EXPECT_FALSE(ParseParameterList(text, &parsed, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// The bound of 100000 is inclusive; a sign, a leading space, a unit suffix, empty text or a number
// too large for long are all refused.
TEST(BoundedDecimal, AcceptsOnlyWholeNumbersInRange) {
    struct Case {
        const char* text;
        bool ok;
        long value;
    };
    const Case cases[] = {{"0", true, 0},      {"100000", true, 100000}, {"250", true, 250},
                          {"100001", false, 0}, {"-1", false, 0},         {"+5", false, 0},
                          {"", false, 0},       {"12ms", false, 0},       {" 5", false, 0},
                          {"99999999999999999999", false, 0}};
    for (const Case& c : cases) {
        // The -7 sentinel proves that a refused text leaves the output untouched.
        long value = -7;
        EXPECT_EQ(ParseBoundedDecimal(c.text, 100000, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -7) << c.text;
    }
}

TEST(LoginSettings, ProgramLoginAndModelRoot) {
    LoginSettings settings;
    std::string error;
    ASSERT_TRUE(ParseLoginSettings("appid = 7d31b0e4, work_dir = .", &settings, &error)) << error;
    EXPECT_EQ(settings.appid, "7d31b0e4");
    EXPECT_EQ(settings.work_dir, ".");
    // Without model_root the login falls back to the speech recognizer's default root.
    EXPECT_EQ(settings.model_root, speech::kDefaultModelRoot);

    // Key names are matched case-insensitively and unknown keys are ignored; the settings object
    // is reused from the first parse.
    ASSERT_TRUE(ParseLoginSettings("APPID = x, model_root = /tmp/models, other = 1", &settings, &error)) << error;
    EXPECT_EQ(settings.appid, "x");
    EXPECT_EQ(settings.model_root, "/tmp/models");
}

TEST(LoginSettings, RefusesWithoutAppid) {
    // An appid with an empty value counts as missing, and an empty model_root is refused as well.
    for (const char* text : {"", "work_dir = .", "appid = , work_dir = .", "appid", "appid = 1, model_root = "}) {
        LoginSettings settings;
        std::string error;
        EXPECT_FALSE(ParseLoginSettings(text, &settings, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// The seven session strings the program chooses among by language, and the recognizer's
// default when it is given none.
TEST(SessionSettings, TheProgramsStringsParse) {
    const char* kTail = ", sample_rate = 16000, result_type = plain, result_encoding = gb2312,vad_eos = 100000,vad_bos = 100000";
    const std::string strings[] = {
        std::string("sub = iat, domain = iat, language = en_us, accent = mandarin") + kTail,
        std::string("sub = iat, domain = iat, language = zh_cn, accent = mandarin") + kTail,
        std::string("sub = iat, domain = iat, language = zh_cn, accent = cantonese") + kTail,
        std::string("sub = iat, domain = iat, language = zh_cn, accent = lmz") + kTail,
        std::string("sub = iat, domain = iat, language = zh_cn, accent = shanghainese") + kTail,
        std::string("sub = iat, domain = iat, language = zh_cn, accent = minnanese") + kTail,
        std::string("sub = iat, domain = iat, language = zh_cn, accent = wuhanese") + kTail,
    };
    for (const std::string& text : strings) {
        SessionSettings settings;
        // Seeding both waits with -1 shows that the parser itself wrote the 100000 values.
        settings.vad_bos_ms = settings.vad_eos_ms = -1;
        std::string error;
        ASSERT_TRUE(ParseSessionSettings(text, &settings, &error)) << text << ": " << error;
        EXPECT_EQ(settings.sample_rate, 16000) << text;
        EXPECT_EQ(settings.vad_bos_ms, 100000) << text;
        EXPECT_EQ(settings.vad_eos_ms, 100000) << text;
        EXPECT_EQ(settings.encoding, ResultEncoding::kGb2312) << text;
    }

    // Without vad keys the waits take the library's defaults, while the encoding still comes from
    // the string.
    SessionSettings defaults;
    std::string error;
    ASSERT_TRUE(ParseSessionSettings("sub = iat, domain = iat, language = en_us, accent = mandarin, "
                                     "sample_rate = 16000, result_type = plain, result_encoding = gb2312",
                                     &defaults, &error))
        << error;
    EXPECT_EQ(defaults.vad_bos_ms, kDefaultVadBosMs);
    EXPECT_EQ(defaults.vad_eos_ms, kDefaultVadEosMs);
    EXPECT_EQ(defaults.encoding, ResultEncoding::kGb2312);
}

TEST(SessionSettings, HonouredValues) {
    struct Case {
        const char* text;
        int rate;
        long bos;
        long eos;
        ResultEncoding encoding;
    };
    // Empty text gives 16000 Hz and UTF-8. Encoding names are matched without regard to case, and
    // both "UTF-8" and "utf8" are accepted. Unknown keys pass silently, and 3600000 ms is the
    // largest wait accepted, since 3600001 is refused below.
    const Case cases[] = {
        {"", 16000, kDefaultVadBosMs, kDefaultVadEosMs, ResultEncoding::kUtf8},
        {"sample_rate = 8000", 8000, kDefaultVadBosMs, kDefaultVadEosMs, ResultEncoding::kUtf8},
        {"vad_bos = 0, vad_eos = 250", 16000, 0, 250, ResultEncoding::kUtf8},
        {"result_encoding = UTF-8", 16000, kDefaultVadBosMs, kDefaultVadEosMs, ResultEncoding::kUtf8},
        {"result_encoding = utf8", 16000, kDefaultVadBosMs, kDefaultVadEosMs, ResultEncoding::kUtf8},
        {"result_encoding = GB2312", 16000, kDefaultVadBosMs, kDefaultVadEosMs, ResultEncoding::kGb2312},
        {"unknown = what, ptt = 0, vad_eos = 3600000", 16000, kDefaultVadBosMs, 3600000, ResultEncoding::kUtf8},
    };
    for (const Case& c : cases) {
        SessionSettings settings;
        std::string error;
        ASSERT_TRUE(ParseSessionSettings(c.text, &settings, &error)) << c.text << ": " << error;
        EXPECT_EQ(settings.sample_rate, c.rate) << c.text;
        EXPECT_EQ(settings.vad_bos_ms, c.bos) << c.text;
        EXPECT_EQ(settings.vad_eos_ms, c.eos) << c.text;
        EXPECT_EQ(settings.encoding, c.encoding) << c.text;
    }
}

TEST(SessionSettings, RefusedValues) {
    // Each text is refused for one value: an unsupported or non-numeric rate, an empty value, a
    // negative, non-numeric or too-long wait, an unknown or empty encoding, or an entry without
    // '='.
    for (const char* text : {"sample_rate = 44100", "sample_rate = 16k", "sample_rate =", "vad_eos = -1",
                             "vad_bos = soon", "vad_eos = 3600001", "result_encoding = big5",
                             "result_encoding = ", "sub = iat, language"}) {
        SessionSettings settings;
        std::string error;
        EXPECT_FALSE(ParseSessionSettings(text, &settings, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
}  // namespace msc
