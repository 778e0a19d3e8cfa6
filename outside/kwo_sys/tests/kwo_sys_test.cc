// kwo_sys against real files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sdk/include/kwo_sys.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// Each test ends with kwo_release so the process-wide state is uninitialised for the next test;
// its error is ignored when a test has already released.
class KwoSysTest : public ::testing::Test {
protected:
    void TearDown() override { kwo_release(); }

    // Log and record files go to the test's temporary folder. `extra` is appended as it is, so it
    // must begin with a comma.
    int Init(const std::string& extra = {}) {
        std::string config = "appKey=app1,developerKey=dev1,cloudUrl=http://127.0.0.1:9/asr,"
                             "authpath=" + dir_.path().string() +
                             ",logfilepath=" + dir_.path().string() + extra;
        return kwo_init(config.c_str());
    }

    TempDir dir_;
};

// Before the first init, the session count reads as zero. A second init is refused rather than
// replacing the settings, and a second release reports not initialised.
TEST_F(KwoSysTest, InitOnceThenRefusesUntilReleased) {
    EXPECT_FALSE(KWO_IsInited());
    EXPECT_EQ(KWO_GetMaxSessionCount(), 0);
    ASSERT_EQ(Init(), 0);
    EXPECT_TRUE(KWO_IsInited());
    EXPECT_EQ(Init(), KWO_ERR_SYS_ALREADY_INIT);
    EXPECT_EQ(kwo_release(), 0);
    EXPECT_EQ(kwo_release(), KWO_ERR_SYS_NOT_INIT);
    EXPECT_FALSE(KWO_IsInited());
}

TEST_F(KwoSysTest, BadConfigurationsAreRefused) {
    for (const char* config : {"appKey", "loglevel=high", "maxsessioncount=-2", "a=,b=1",
                               "logfilesize=0"}) {
        SCOPED_TRACE(config);
        // loglevel must parse, maxsessioncount must not be negative and logfilesize must be
        // positive. The remaining strings are refused by the configuration parser itself, since
        // unknown keys are otherwise ignored, and none of them initialises kwo_sys.
        EXPECT_EQ(kwo_init(config), KWO_ERR_CONFIG_INVALID);
        EXPECT_FALSE(KWO_IsInited());
    }
    // The string parses, but its log folder does not exist, so the failure is reported as a log
    // file error and nothing is initialised.
    EXPECT_EQ(kwo_init("logfilepath=/nonexistent/folder"), KWO_ERR_SYS_LOG_FILE);
    EXPECT_FALSE(KWO_IsInited());
}

TEST_F(KwoSysTest, KeysAndServiceUrl) {
    ASSERT_EQ(Init(",maxsessioncount=3"), 0);
    EXPECT_STREQ(KWO_GetDefaultAppKey(), "app1");
    EXPECT_STREQ(KWO_GetDeveloperKeyByAppKey("app1"), "dev1");
    EXPECT_STREQ(KWO_GetDeveloperKeyByAppKey("other"), "");
    EXPECT_EQ(KWO_GetMaxSessionCount(), 3);
    EXPECT_FALSE(KWO_IsSmartSpace());

    char url[256];
    ASSERT_EQ(KWO_ApplyServiceUrlSynch("app1", "asr.cloud.freetalk", url, sizeof url), 0);
    EXPECT_STREQ(url, "http://127.0.0.1:9/asr");
    char small[8];
    // The URL needs 23 bytes with its NUL, so an 8-byte buffer is refused with the no-URL code.
    EXPECT_EQ(KWO_ApplyServiceUrlSynch("app1", "asr.cloud.freetalk", small, sizeof small),
              KWO_ERR_SYS_NO_SERVICE_URL);
    EXPECT_EQ(KWO_ApplyServiceUrlSynch(nullptr, "asr.cloud.freetalk", url, sizeof url),
              KWO_ERR_INVALID_ARG);
    kwo_release();
    // This string has no cloudUrl and no logfilepath, so the URL is empty. The smartspace value
    // and the default session count of 256 show the rest was read.
    EXPECT_EQ(kwo_init("smartspace=yes"), 0);
    EXPECT_EQ(KWO_ApplyServiceUrlSynch("k", "asr.cloud.freetalk", url, sizeof url),
              KWO_ERR_SYS_NO_SERVICE_URL);
    EXPECT_TRUE(KWO_IsSmartSpace());
    EXPECT_EQ(KWO_GetMaxSessionCount(), 256);
}

// Keys longer than a string's inline buffer, so that a freed copy is freed heap memory.
constexpr const char* kLongAppKeyA = "application-key-of-installation-a";
constexpr const char* kLongDevKeyA = "developer-key-of-installation-a";
constexpr const char* kLongAppKeyB = "application-key-of-installation-b";
constexpr const char* kLongDevKeyB = "developer-key-of-installation-b";

std::string KeysConfig(const char* app_key, const char* developer_key) {
    return std::string("appKey=") + app_key + ",developerKey=" + developer_key;
}

// Pointers kept from the first configuration must still read correctly after a release and an init
// with other keys. Configuring the same keys again must return the very same pointers, because
// equal texts are interned once.
TEST_F(KwoSysTest, KeysOutliveTheConfigurationTheyCameFrom) {
    ASSERT_EQ(kwo_init(KeysConfig(kLongAppKeyA, kLongDevKeyA).c_str()), 0);
    const char* app_key = KWO_GetDefaultAppKey();
    const char* developer_key = KWO_GetDeveloperKeyByAppKey(kLongAppKeyA);
    ASSERT_EQ(kwo_release(), 0);
    ASSERT_EQ(kwo_init(KeysConfig(kLongAppKeyB, kLongDevKeyB).c_str()), 0);
    EXPECT_STREQ(KWO_GetDefaultAppKey(), kLongAppKeyB);
    // What a caller kept from before still reads as it did.
    EXPECT_STREQ(app_key, kLongAppKeyA);
    EXPECT_STREQ(developer_key, kLongDevKeyA);
    ASSERT_EQ(kwo_release(), 0);
    // The same key comes back as the same storage: re-initialising adds nothing.
    ASSERT_EQ(kwo_init(KeysConfig(kLongAppKeyA, kLongDevKeyA).c_str()), 0);
    EXPECT_EQ(KWO_GetDefaultAppKey(), app_key);
    EXPECT_EQ(KWO_GetDeveloperKeyByAppKey(kLongAppKeyA), developer_key);
}

// The writer alternates between two key sets and releases between them. The readers keep going
// until the writer has finished and they have made at least 1000 reads between them.
TEST_F(KwoSysTest, KeysAreReadWhileAnotherThreadReinitialises) {
    const std::string configs[] = {KeysConfig(kLongAppKeyA, kLongDevKeyA),
                                   KeysConfig(kLongAppKeyB, kLongDevKeyB)};
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread writer([&] {
        for (int round = 0; round < 3000; ++round) {
            EXPECT_EQ(kwo_init(configs[round % 2].c_str()), 0);
            EXPECT_EQ(kwo_release(), 0);
        }
        done = true;
    });
    auto read = [&] {
        // Each read is checked whole, after the call returned and while the keys may change.
        while (!done || reads < 1000) {
            const char* app_key = KWO_GetDefaultAppKey();
            const std::string app(app_key);
            // The developer key is requested with the app key just read. It is therefore empty
            // when the keys changed or were released between the two calls; otherwise it must be
            // the key paired with that app key.
            const std::string developer(KWO_GetDeveloperKeyByAppKey(app_key));
            EXPECT_TRUE(app.empty() || app == kLongAppKeyA || app == kLongAppKeyB) << app;
            const std::string paired = app == kLongAppKeyA   ? kLongDevKeyA
                                       : app == kLongAppKeyB ? kLongDevKeyB
                                                             : "";
            EXPECT_TRUE(developer.empty() || developer == paired) << app << " " << developer;
            ++reads;
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) readers.emplace_back(read);
    writer.join();
    for (std::thread& reader : readers) reader.join();
}

TEST_F(KwoSysTest, CapabilityListFromConfigurationOrBuiltIn) {
    // Only keys beginning with "asr." come back, in their configured order and with blanks
    // trimmed. Freeing twice and freeing null both succeed.
    ASSERT_EQ(Init(",capkeys=asr.local.freetalk; asr.cloud.grammar ;nlu.local.recog"), 0);
    KwoCapabilityList list;
    ASSERT_EQ(kwo_get_capability_list("asr", &list), 0);
    ASSERT_EQ(list.count, 2u);
    EXPECT_STREQ(list.items[0].capkey, "asr.local.freetalk");
    EXPECT_STREQ(list.items[1].capkey, "asr.cloud.grammar");
    EXPECT_EQ(kwo_free_capability_list(&list), 0);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(kwo_free_capability_list(&list), 0);
    EXPECT_EQ(kwo_free_capability_list(nullptr), 0);
    kwo_release();

    // Without capkeys the built-in list applies, and that list includes the uyghur free-talk key.
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(kwo_get_capability_list("asr", &list), 0);
    bool uyghur = false;
    for (unsigned i = 0; i < list.count; ++i) {
        uyghur |= std::strcmp(list.items[i].capkey, "asr.cloud.freetalk.uyghur") == 0;
    }
    EXPECT_TRUE(uyghur);
    kwo_free_capability_list(&list);
    EXPECT_EQ(kwo_get_capability_list("asr", nullptr), KWO_ERR_INVALID_ARG);
}

TEST_F(KwoSysTest, LogHonoursLevelAndSize) {
    // Level 3 filters out the level 5 line and keeps the level 1 line, which is stamped " L1 ".
    // With a 400-byte limit, the twenty lines below force at least one rotation.
    ASSERT_EQ(Init(",loglevel=3,logfilesize=400"), 0);
    KWO_LOG(5, "[%s][%s]Enter", "KWO_ASR", "kwo_asr_init");
    KWO_LOG(1, "[%s][%s] FAILED(%d:%s)", "vucommon", "AsrSdk::Init", 3, kwo_get_error_info(3));
    std::string log = ReadFile(dir_ / "kwo_sdk.log");
    EXPECT_EQ(log.find("Enter"), std::string::npos);
    EXPECT_NE(log.find("[vucommon][AsrSdk::Init] FAILED(3:configuration string invalid)"),
              std::string::npos);
    EXPECT_NE(log.find(" L1 "), std::string::npos);

    // Each of these messages ends with its own line break, which the sink strips, so the rotated
    // file must contain no empty line.
    for (int i = 0; i < 20; ++i) KWO_LOG(3, "[%s][%s] line %d\n", "T", "M", i);
    EXPECT_LE(ReadFile(dir_ / "kwo_sdk.log").size(), 400u);
    std::string rotated = ReadFile(dir_ / "kwo_sdk.log.1");
    EXPECT_FALSE(rotated.empty());
    EXPECT_EQ(rotated.find("\n\n"), std::string::npos);  // the message's own break is dropped
    std::string long_text(3000, 'x');
    // 3000 characters exceed the sink's 1024-byte stack buffer, so this message takes the heap
    // path and must arrive whole.
    KWO_LOG(2, "[%s][%s] %s", "T", "M", long_text.c_str());
    EXPECT_NE(ReadFile(dir_ / "kwo_sdk.log").find(long_text), std::string::npos);
}

// The log and the usage records tell what the user did: they are the user's alone, whatever
// the umask, an older file that others could read is narrowed, and a link in the log's
// place is not followed.
TEST_F(KwoSysTest, ItsFilesAreTheUsersAlone) {
    namespace fs = std::filesystem;
    // Under umask 022 a newly created file would normally be readable by others, yet each file
    // must end up readable and writable by its owner only. The cases are no file, an existing 0644
    // log, and a symbolic link in the log's place; the link must make init fail and leave its
    // target unchanged.
    const mode_t umask_before = umask(022);
    struct {
        const char* name;
        const char* before;  // "", "file" (0644) or "link"
        int init;
    } cases[] = {{"new", "", 0}, {"older and open", "file", 0}, {"a link", "link", KWO_ERR_SYS_LOG_FILE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "logs");
        fs::create_directory(dir_ / "logs");
        const fs::path log = dir_ / "logs" / "kwo_sdk.log";
        const fs::path elsewhere = dir_ / "elsewhere";
        testsupport::WriteFile(elsewhere, "not a log\n");
        if (std::string(c.before) == "file") {
            testsupport::WriteFile(log, "an older line\n");
            fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
        } else if (std::string(c.before) == "link") {
            fs::create_symlink(elsewhere, log);
        }
        // A 300-byte limit makes the ten lines below rotate the log, so kwo_sdk.log.1 also exists
        // to be checked.
        const std::string config = "appKey=app1,developerKey=dev1,authpath=" + (dir_ / "logs").string() +
                                   ",logfilepath=" + (dir_ / "logs").string() + ",logfilesize=300";
        ASSERT_EQ(kwo_init(config.c_str()), c.init);
        EXPECT_EQ(testsupport::ReadFile(elsewhere), "not a log\n") << "nothing written through a link";
        if (c.init != 0) continue;
        for (int i = 0; i < 10; ++i) KWO_LOG(1, "[%s][%s] line %d", "T", "M", i);  // rotates once at least
        // Two bytes of zeros; only their count reaches the history file.
        char audio[2] = {};
        ASSERT_EQ(kwo_append_user_his_item("asr.cloud.freetalk", "app1", 1, "", audio, 2), 0);
        KwoAccessTimeItem item{"http://127.0.0.1:9/asr", 1, 1, 1, 1, 1, 0};
        ASSERT_EQ(kwo_append_accesstime_item(&item), 0);
        kwo_release();
        // After release, each of the four files, the rotated log included, must carry owner read
        // and write permissions only.
        for (const char* name : {"kwo_sdk.log", "kwo_sdk.log.1", "kwo_user_his.txt", "kwo_accesstime.txt"}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(fs::exists(dir_ / "logs" / name));
            EXPECT_EQ(fs::status(dir_ / "logs" / name).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    umask(umask_before);
}

// Each listed code must have a text other than the fallback that an unlisted code gets.
TEST_F(KwoSysTest, EveryCodeHasItsOwnText) {
    const int codes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 20, 21, 22, 23,
                         100, 101, 102, 103, 200, 201, 202, 203, 204, 207, 208, 209, 211,
                         214, 216, 217, 218, 701};
    std::string unknown = kwo_get_error_info(123456);
    for (int code : codes) {
        SCOPED_TRACE(code);
        ASSERT_NE(kwo_get_error_info(code), nullptr);
        EXPECT_NE(kwo_get_error_info(code), unknown);
    }
}

// The device id is 16 characters long and equal across calls. Freeing nulls the pointers and
// accepts a null struct, and the location reads as zero.
TEST_F(KwoSysTest, HeaderInfoIsStableAndLocationUnknown) {
    ASSERT_EQ(Init(), 0);
    KwoCommonHeaderInfo first{}, second{};
    ASSERT_EQ(KWO_GetCommonHeaderInfo(&first), 0);
    ASSERT_EQ(KWO_GetCommonHeaderInfo(&second), 0);
    EXPECT_EQ(std::strlen(first.device_id), 16u);
    EXPECT_STREQ(first.device_id, second.device_id);
    EXPECT_NE(first.sdk_version[0], '\0');
    KwoFreeCommonHeaderInfo(&first);
    KwoFreeCommonHeaderInfo(&second);
    EXPECT_EQ(first.device_id, nullptr);
    KwoFreeCommonHeaderInfo(nullptr);
    double latitude = 1, longitude = 1;
    EXPECT_EQ(KWO_GetLocation(&latitude, &longitude), 0);
    EXPECT_EQ(latitude, 0.0);
    EXPECT_EQ(longitude, 0.0);
}

// Appending before init is refused. After init, tabs and line breaks in a field become spaces, the
// voice length is recorded, and the access-time fields appear in order after the timestamp.
TEST_F(KwoSysTest, UsageRecordsAreAppended) {
    EXPECT_EQ(kwo_append_user_his_item("asr.cloud.freetalk", "app1", 0, "", nullptr, 0),
              KWO_ERR_SYS_NOT_INIT);
    ASSERT_EQ(Init(), 0);
    char audio[320] = {};
    EXPECT_EQ(kwo_append_user_his_item("asr.cloud.freetalk", "app1", 4,
                                       "capkey=asr.cloud.freetalk,ReqTime=5", audio, 320), 0);
    EXPECT_EQ(kwo_append_user_his_item("asr.cloud.grammar", "app1", 5, "a\tb\nc", audio, 2), 0);
    KwoAccessTimeItem item{"http://127.0.0.1:9/asr", 1700000000000LL, 3, 40, 9600, 200, 0};
    EXPECT_EQ(kwo_append_accesstime_item(&item), 0);
    EXPECT_EQ(kwo_append_accesstime_item(nullptr), KWO_ERR_INVALID_ARG);

    std::string history = ReadFile(dir_ / "kwo_user_his.txt");
    EXPECT_NE(history.find("\tasr.cloud.freetalk\tapp1\t4\tcapkey=asr.cloud.freetalk,ReqTime=5\t320\n"),
              std::string::npos);
    EXPECT_NE(history.find("\t5\ta b c\t2\n"), std::string::npos);
    EXPECT_NE(ReadFile(dir_ / "kwo_accesstime.txt")
                  .find("\thttp://127.0.0.1:9/asr\t1700000000000\t3\t40\t9600\t200\t0\n"),
              std::string::npos);
}

}  // namespace
