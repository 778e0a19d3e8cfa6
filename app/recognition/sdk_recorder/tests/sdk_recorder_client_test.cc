// The SDK recorder client against the real kwo_sys, recorder library and SDK core, with the
// project's cloud service on loopback as the account's cloud. Each case runs in a working
// folder of its own.
#include "app/recognition/sdk_recorder/sdk_recorder_client.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/recognition/sdk_recorder/tests/client_working_folder.h"
#include "app/tests/recording_result_operations.h"
#include "sdk/include/kwo_sys.h"
#include "sdk/tests/cloud_service_child.h"
#include "tests/support/temp_dir.h"

namespace parlomo {
namespace {

namespace fs = std::filesystem;

using testing::AccountText;
using testing::kTestAppKey;
using testing::kTestDeveloperKey;
using testing::WorkingFolder;

// Nothing of the SDK is left initialised: kwo_sys starts afresh and no recorder exists.
void ExpectSdkReleased() {
    EXPECT_FALSE(KWO_IsInited());
    EXPECT_EQ(kwo_init("appKey=other"), 0);
    EXPECT_EQ(kwo_release(), 0);
    EXPECT_EQ(kwo_asr_recorder_release(), KWO_RECORDER_NOT_INIT);
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class SdkRecorderClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service_ = new sdktest::CloudServiceChild(
            testing::ProgramFolder(), std::string(kTestAppKey) + ":" + kTestDeveloperKey);
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    void SetUp() override { ASSERT_GT(service_->port(), 0) << service_->Log(); }

    static sdktest::CloudServiceChild* service_;
};
sdktest::CloudServiceChild* SdkRecorderClientTest::service_ = nullptr;

TEST_F(SdkRecorderClientTest, TheLanguagesCloudKeysStartTheSdkWithTheAccount) {
    for (const char* key :
         {"asr.cloud.freetalk.uyghur", "asr.cloud.freetalk.taiwan", "asr.cloud.freetalk.kazak"}) {
        SCOPED_TRACE(key);
        WorkingFolder work;
        work.WriteAccount(AccountText(service_->Url()));
        testing::RecordingResultOperations results;
        std::ostringstream console;
        {
            SdkRecorderClient client(testing::LoadedSdk(), results, console);
            ASSERT_TRUE(client.Init(key));
            EXPECT_TRUE(client.initialised());
            EXPECT_EQ(client.capability().local, 0);
            EXPECT_EQ(client.capability().kind, 0);
            EXPECT_EQ(client.grammar_id(), -1);
            // kwo_sys runs with the account of the file.
            EXPECT_TRUE(KWO_IsInited());
            EXPECT_STREQ(KWO_GetDefaultAppKey(), kTestAppKey);
            EXPECT_STREQ(KWO_GetDeveloperKeyByAppKey(kTestAppKey), kTestDeveloperKey);
            char url[256] = {};
            EXPECT_EQ(KWO_ApplyServiceUrlSynch(kTestAppKey, key, url, sizeof url), 0);
            EXPECT_EQ(std::string(url), service_->Url());
            // A second start-up is refused and leaves the first in place.
            EXPECT_FALSE(client.Init(key));
            EXPECT_TRUE(KWO_IsInited());
        }
        ExpectSdkReleased();
        // Trace lines reach the log in the working folder: the recorder's init text is there.
        const std::string log = work.SdkLog();
        EXPECT_TRUE(Holds(log, std::string("initCapkeys=") + key + ",dataPath=./data")) << log;
        EXPECT_FALSE(Holds(log, "kwo_asr_recorder_load_grammar")) << log;
        EXPECT_EQ(console.str(), "");
        EXPECT_TRUE(results.calls().empty());
    }
}

TEST_F(SdkRecorderClientTest, TheCapabilityListDecidesWhatIsLoaded) {
    struct Case {
        const char* key;
        bool grammar_file;
        bool initialised;
        int local, kind;
        bool grammar_loaded;
        bool recorder_started;  // the recorder saw its init text
    };
    const Case cases[] = {
        // A grammar of the cloud is refused before the recorder is touched.
        {"asr.cloud.grammar", true, false, 0, 1, false, false},
        // Keys the list does not hold pass unknown, and no grammar is loaded for them.
        {"asr.cloud.grammar.zulu", true, true, -1, -1, false, true},
        {"asr.cloud.freetalk.zulu", true, true, -1, -1, false, true},
        {"asr.local.freetalk", true, true, 1, 0, false, true},
        {"asr.local.grammar.v4", true, true, 1, 1, true, true},
        // The grammar file is missing: the recorder and kwo_sys are released again.
        {"asr.local.grammar.v4", false, false, 1, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.grammar_file ? " with" : " without") + " grammar");
        WorkingFolder work;
        work.WriteAccount(AccountText(service_->Url()));
        work.LinkModel();
        if (c.grammar_file) work.WriteGrammar();
        testing::RecordingResultOperations results;
        std::ostringstream console;
        {
            SdkRecorderClient client(testing::LoadedSdk(), results, console);
            EXPECT_EQ(client.Init(c.key), c.initialised);
            EXPECT_EQ(client.initialised(), c.initialised);
            EXPECT_EQ(KWO_IsInited() != 0, c.initialised);
            EXPECT_EQ(client.capability().local, c.local);
            EXPECT_EQ(client.capability().kind, c.kind);
            EXPECT_EQ(client.grammar_id() != -1, c.grammar_loaded);
        }
        ExpectSdkReleased();
        const std::string log = work.SdkLog();
        EXPECT_EQ(Holds(log, std::string("initCapkeys=") + c.key + ",dataPath=./data"),
                  c.recorder_started)
            << log;
        EXPECT_EQ(Holds(log, "kwo_asr_recorder_load_grammar"), c.key == std::string("asr.local.grammar.v4"))
            << log;
        EXPECT_EQ(console.str(), "");
    }
}

TEST_F(SdkRecorderClientTest, WithoutAUsableAccountNothingStarts) {
    const std::string account_path = "./testdata/AccountInfo.txt";
    const std::string pad = "\n\t                ";
    struct Case {
        const char* what;
        bool write;
        std::string text;
        std::string console;
    };
    const Case cases[] = {
        {"no file", false, "",
         "get account info failed \n\t may be the file " + account_path + " not exist!\n"},
        {"no cloudUrl", true, "appKey=a\ndeveloperKey=d\ncapKey=asr.cloud.freetalk\n",
         "get account info failed " + pad + "account info(a,d,,asr.cloud.freetalk) " + pad +
             "some record info may be missed,               please check the file " +
             account_path + "!\n"},
        {"cloudUrl in a comment", true,
         "appKey=a\ndeveloperKey=d\n#cloudUrl=" + service_->Url() + "\ncapKey=c\n",
         "get account info failed " + pad + "account info(a,d,,c) " + pad +
             "some record info may be missed,               please check the file " +
             account_path + "!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkingFolder work;
        if (c.write) work.WriteAccount(c.text);
        testing::RecordingResultOperations results;
        std::ostringstream console;
        {
            SdkRecorderClient client(testing::LoadedSdk(), results, console);
            EXPECT_FALSE(client.Init("asr.cloud.freetalk.uyghur"));
            EXPECT_FALSE(client.initialised());
            EXPECT_FALSE(KWO_IsInited());
        }
        EXPECT_EQ(console.str(), c.console);
        ExpectSdkReleased();
        EXPECT_FALSE(fs::exists("kwo_sdk.log"));
    }
}

TEST_F(SdkRecorderClientTest, FailuresOfTheSdkLeaveNothingOfTheClientsOwn) {
    // kwo_sys started by someone else is theirs: the client neither uses nor releases it.
    {
        WorkingFolder work;
        work.WriteAccount(AccountText(service_->Url()));
        ASSERT_EQ(kwo_init("appKey=someone-else"), 0);
        testing::RecordingResultOperations results;
        {
            SdkRecorderClient client(testing::LoadedSdk(), results);
            EXPECT_FALSE(client.Init("asr.cloud.freetalk.uyghur"));
        }
        EXPECT_TRUE(KWO_IsInited());
        EXPECT_STREQ(KWO_GetDefaultAppKey(), "someone-else");
        EXPECT_EQ(kwo_release(), 0);
        EXPECT_EQ(kwo_asr_recorder_release(), KWO_RECORDER_NOT_INIT);
    }
    // The SDK core refuses a key that is not a recognition capability: the recorder's init
    // fails and kwo_sys is released again.
    {
        WorkingFolder work;
        work.WriteAccount(AccountText(service_->Url()));
        testing::RecordingResultOperations results;
        {
            SdkRecorderClient client(testing::LoadedSdk(), results);
            EXPECT_FALSE(client.Init("tts.cloud.freetalk"));
            EXPECT_FALSE(KWO_IsInited());
        }
        EXPECT_FALSE(KWO_IsInited());
        EXPECT_EQ(kwo_init("appKey=other"), 0);
        EXPECT_EQ(kwo_release(), 0);
        // The failed init created the recorder's engine without initialising it; the client
        // leaves it (only kwo_sys is released on this path), so the next start-up finds none
        // initialised.
        kwo_asr_recorder_release();
        EXPECT_TRUE(Holds(work.SdkLog(), "initCapkeys=tts.cloud.freetalk,dataPath=./data"));
    }
}

// The callbacks the client registered, driven as the recorder drives them.
TEST_F(SdkRecorderClientTest, OnlyTheEndOfRecordingAndAFinalResultAreDelivered) {
    WorkingFolder work;
    work.WriteAccount(AccountText(service_->Url()));
    testing::RecordingResultOperations results;
    SdkRecorderClient client(testing::LoadedSdk(), results);
    ASSERT_TRUE(client.Init("asr.cloud.freetalk.uyghur"));
    const AsrRecorderCallbacks& cb = client.callbacks();
    ASSERT_TRUE(cb.event && cb.voice_data && cb.recog_finish && cb.error && cb.recog_process);
    for (void* user : {cb.event_user_data, cb.voice_data_user_data, cb.recog_finish_user_data,
                       cb.error_user_data, cb.recog_process_user_data}) {
        EXPECT_EQ(user, &client);
    }

    EXPECT_EQ(client.recognition_start(), 0);
    cb.event(RECORDER_EVENT_BEGIN_RECOGNIZE, cb.event_user_data);
    EXPECT_GT(client.recognition_start(), 0);
    for (RECORDER_EVENT quiet : {RECORDER_EVENT_BEGIN_RECORD, RECORDER_EVENT_HAVING_VOICE,
                                 RECORDER_EVENT_RECOGNIZE_COMPLETE, RECORDER_EVENT_ENGINE_ERROR,
                                 RECORDER_EVENT_DEVICE_ERROR, RECORDER_EVENT_TASK_FINISH,
                                 RECORDER_EVENT_RECOGNIZE_PROCESS}) {
        cb.event(quiet, cb.event_user_data);
    }
    EXPECT_TRUE(results.calls().empty());
    cb.event(RECORDER_EVENT_END_RECORD, cb.event_user_data);
    EXPECT_EQ(results.calls(), std::vector<std::string>{"ansi  last"});

    char first[] = "caf\xc3\xa9 \xc3\xbc" "ber";  // "café über"
    char second[] = "second";
    AsrRecogResultItem items[] = {{90, first}, {40, second}};
    AsrRecogResult two = {items, 2};
    AsrRecogResult none = {nullptr, 0};
    char voice[] = {1, 2, 3, 4};
    cb.recog_finish(RECORDER_EVENT_RECOGNIZE_COMPLETE, &none, cb.recog_finish_user_data);
    cb.recog_finish(RECORDER_EVENT_RECOGNIZE_COMPLETE, nullptr, cb.recog_finish_user_data);
    cb.recog_process(RECORDER_EVENT_RECOGNIZE_PROCESS, &two, cb.recog_process_user_data);
    cb.error(RECORDER_EVENT_ENGINE_ERROR, 4, cb.error_user_data);
    cb.error(RECORDER_EVENT_DEVICE_ERROR, -1, cb.error_user_data);
    cb.voice_data(voice, sizeof voice, cb.voice_data_user_data);
    EXPECT_EQ(results.calls().size(), 1u);

    // The first candidate, in the narrow encoding of the locale: a locale that cannot hold
    // the accents gets "?" for them, a UTF-8 locale the same bytes.
    struct Case {
        const char* locale;
        std::string delivered;
    };
    const Case cases[] = {{"C", "ansi caf? ?ber"}, {"C.UTF-8", std::string("ansi ") + first}};
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ASSERT_NE(std::setlocale(LC_ALL, c.locale), nullptr);
        cb.recog_finish(RECORDER_EVENT_RECOGNIZE_COMPLETE, &two, cb.recog_finish_user_data);
        EXPECT_EQ(results.calls().back(), c.delivered);
    }
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(results.calls().size(), 3u);
}

TEST(SdkLibrariesTest, AFolderWithoutTheLibrariesGivesTheCauseAndNothingLoads) {
    testsupport::TempDir empty;
    std::string error;
    EXPECT_EQ(SdkLibraries::Load(empty.path().string() + "/", &error), nullptr);
    EXPECT_NE(error.find(kSdkSystemLibrary), std::string::npos) << error;
}

}  // namespace
}  // namespace parlomo
