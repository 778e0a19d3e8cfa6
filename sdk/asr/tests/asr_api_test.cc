// The kwo_asr API against test engine plug-ins placed beside the library: every code the
// core itself returns, session limits, plug-in binding, results crossing the boundary, and
// the failure paths of init, stop, loading and release.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/asr/asr_dll_interface.h"
#include "sdk/asr/asr_double_channel_handler.h"
#include "sdk/asr/tests/failing_allocation.h"
#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_sys.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;

// The directory of the running test binary, resolved through /proc, holds both the test engines
// and the libraries the core loads.
fs::path Folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Puts the test engine `from` in place of the library the core loads as `to`.
void Install(const std::string& from, const std::string& to) {
    // The file is copied under a temporary name and then renamed, so lib<to>.so switches over in
    // one step and a loader never opens a partly written file.
    fs::path temp = Folder() / ("lib" + to + ".so.tmp");
    fs::copy_file(Folder() / ("lib" + from + ".so"), temp, fs::copy_options::overwrite_existing);
    fs::rename(temp, Folder() / ("lib" + to + ".so"));
}

bool Loaded(const std::string& library) {
    // RTLD_NOLOAD returns a handle only for a library that is already mapped and never loads one;
    // dlclose drops the extra reference this lookup took.
    void* handle = dlopen((Folder() / ("lib" + library + ".so")).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

// A counter exported by a loaded test engine; -1 when it is not loaded.
long Counter(const std::string& library, const char* name) {
    void* handle = dlopen((Folder() / ("lib" + library + ".so")).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return -1;
    long value = -1;
    if (void* f = dlsym(handle, name)) {
        // This counter is read as a size_t function; every other name is read as returning int.
        value = std::strcmp(name, "TestEngineLastConfirmLength") == 0
                    ? static_cast<long>(reinterpret_cast<size_t (*)()>(f)())
                    : reinterpret_cast<int (*)()>(f)();
    }
    dlclose(handle);
    return value;
}

// The first line of `log` that holds `text`; "" when none does.
std::string LineWith(const std::string& log, const std::string& text) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) return line;
    }
    return {};
}

// Whether thread `tid` of this process is asleep, waiting on a lock or a condition.
bool Asleep(pid_t tid) {
    std::string stat =
        testsupport::ReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    // The state letter sits two characters after the last ')', because /proc stat reads "tid
    // (name) S ..."; rfind copes with a ')' inside the name, and 'S' is an interruptible sleep.
    size_t name_end = stat.rfind(')');  // the state follows the parenthesised thread name
    return name_end != std::string::npos && name_end + 2 < stat.size() &&
           stat[name_end + 2] == 'S';
}

constexpr const char* kCloud = "asr.cloud.freetalk";

class AsrApi : public ::testing::Test {
protected:
    // Each test starts with the full engine under all three names, even when an earlier test
    // replaced or deleted one of them.
    void SetUp() override {
        for (const char* name : {"kwo_asr_cloud_recog", "kwo_asr_local_ft_recog",
                                 "kwo_asr_local_recog"}) {
            Install("test_engine_full", name);
        }
    }
    // Return codes are ignored here because a test may already have stopped or released
    // everything.
    void TearDown() override {
        for (int id : sessions_) kwo_asr_session_stop(id);
        kwo_asr_release();
        kwo_release();
    }

    void InitSys(int max_sessions = 256, int log_level = 5) {
        // The log and auth files go to the per-test temporary directory, which is where Log reads
        // from.
        std::string config = "appKey=app,developerKey=dev,cloudUrl=http://127.0.0.1:9/asr,"
                             "logfilepath=" + dir_.path().string() +
                             ",authpath=" + dir_.path().string() +
                             ",loglevel=" + std::to_string(log_level) +
                             ",maxsessioncount=" + std::to_string(max_sessions);
        ASSERT_EQ(kwo_init(config.c_str()), 0);
    }
    void InitAll(int max_sessions = 256, const char* asr_config = "datapath=/tmp") {
        InitSys(max_sessions);
        ASSERT_EQ(kwo_asr_init(asr_config), 0);
    }
    // A failure maps to -1000 - rc so it never looks like a valid id: rc 9 gives -1009. Only
    // successful ids are kept, so TearDown stops them.
    int Start(const std::string& config) {
        int id = -1;
        int rc = kwo_asr_session_start(config.c_str(), &id);
        if (rc == 0) sessions_.push_back(id);
        return rc == 0 ? id : -1000 - rc;
    }
    void Stop(int id) {
        EXPECT_EQ(kwo_asr_session_stop(id), 0);
        // The id is dropped from the list so TearDown does not stop it a second time.
        sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), id), sessions_.end());
    }
    std::string Log() { return testsupport::ReadFile(dir_ / "kwo_sdk.log"); }

    testsupport::TempDir dir_;
    std::vector<int> sessions_;
    // 3200 zero bytes: an even length, which voice checks require.
    char audio_[3200] = {};
};

TEST_F(AsrApi, CallsBeforeInit) {
    // 320001 bytes is rejected as too long before any init, so the length check comes ahead of the
    // init check.
    std::vector<char> too_long(320001);
    AsrRecogResult result;
    EXPECT_EQ(kwo_asr_recog(0, too_long.data(), 320001, nullptr, nullptr, &result),
              KWO_ERR_VOICE_TOO_LONG);
    // ASR init requires the system init first.
    EXPECT_EQ(kwo_asr_init("datapath=/tmp"), KWO_ERR_SYS_NOT_INIT);
    InitSys();
    int id = 0;
    AsrConfirmInfo confirm{const_cast<char*>("ok")};
    AsrVoiceCheckResult check;
    uint32_t grammar = 0;
    // The initialiser runs the calls left to right, all after kwo_init and before kwo_asr_init.
    const struct {
        const char* what;
        int code;
    } cases[] = {
        {"session_start", kwo_asr_session_start("capkey=asr.cloud.freetalk", &id)},
        {"recog", kwo_asr_recog(0, audio_, 3200, nullptr, nullptr, &result)},
        {"recog 320001", kwo_asr_recog(0, too_long.data(), 320001, nullptr, nullptr, &result)},
        {"stop", kwo_asr_session_stop(0)},
        {"cancel", kwo_asr_task_cancel(0)},
        {"confirm", kwo_asr_confirm(0, &confirm)},
        {"voice_check", kwo_asr_voice_check(0, 0, audio_, 3200, nullptr, &check)},
        {"load_grammar", kwo_asr_load_grammar("capkey=asr.local.grammar.v4", "g", &grammar)},
        {"unload_grammar", kwo_asr_unload_grammar(1)},
        {"save_grammar", kwo_asr_save_compiled_grammar(1, "f")},
        {"release", kwo_asr_release()},
    };
    for (const auto& c : cases) {
        // Only the over-long recog differs: its length check still wins over the missing ASR init.
        EXPECT_EQ(c.code, std::string(c.what) == "recog 320001" ? KWO_ERR_VOICE_TOO_LONG
                                                                : KWO_ERR_NOT_INIT)
            << c.what;
    }
    // A key that is not recognised and a key without a value are both rejected as invalid config,
    // and neither counts as an init.
    EXPECT_EQ(kwo_asr_init("fileflag=elf"), KWO_ERR_CONFIG_INVALID);
    EXPECT_EQ(kwo_asr_init("datapath"), KWO_ERR_CONFIG_INVALID);
    EXPECT_EQ(kwo_asr_init("datapath=/tmp"), 0);
    EXPECT_EQ(kwo_asr_init("datapath=/tmp"), KWO_ERR_ALREADY_INIT);
    // A failed ASR init is logged with its code, alongside the entry line.
    EXPECT_NE(Log().find("[KWO_ASR][kwo_asr_init]Enter"), std::string::npos);
    EXPECT_NE(Log().find("[vucommon][AsrSdk::Init] FAILED(201:"), std::string::npos);
}

TEST_F(AsrApi, ErrorCodesOfTheCore) {
    InitAll();
    const int one_shot = Start("capkey=asr.local.freetalk");
    const int realtime = Start("capkey=asr.local.freetalk,realtime=yes");
    const int alaw = Start("capkey=asr.local.freetalk,audioformat=alaw8k8bit");
    ASSERT_GE(one_shot, 0);
    ASSERT_GE(realtime, 0);
    ASSERT_GE(alaw, 0);
    // Two channel configs joined by '#' start one double-channel session, whose id sits at 65536
    // or above, apart from the slot ids.
    const int double_channel = Start("capkey=asr.local.freetalk,realtime=yes#capkey=" +
                                     std::string(kCloud) + ",realtime=yes");
    ASSERT_GE(double_channel, 65536);

    int id = 0;
    AsrRecogResult result;
    AsrRecogResult filled;  // the one call that returns candidates
    AsrVoiceCheckResult check;
    uint32_t grammar = 0;
    std::string long_text(2047, 'a');
    // 2047 characters plus the terminator is 2048 bytes, one over the confirm limit.
    AsrConfirmInfo too_long{long_text.data()};
    AsrConfirmInfo empty{const_cast<char*>("")};
    AsrConfirmInfo null_text{nullptr};
    // Expected codes are the raw numbers. The two "realtime" rows run in order: the first feed
    // returns 211 and the second 214. The "confirm dc" and "free slot" rows expect the argument
    // error 1 to come before any session check, then map it to the row's code.
    const struct {
        const char* what;
        int code;
        int expected;
    } cases[] = {
        {"start null config", kwo_asr_session_start(nullptr, &id), 1},
        {"start null id", kwo_asr_session_start("capkey=asr.local.freetalk", nullptr), 1},
        {"start syntax", kwo_asr_session_start("capkey", &id), 3},
        {"start value", kwo_asr_session_start("capkey=asr.local.freetalk,realtime=YES", &id), 3},
        {"start range", kwo_asr_session_start("capkey=asr.local.freetalk,maxseconds=61", &id), 3},
        {"start no capkey", kwo_asr_session_start("audioformat=pcm16k16bit", &id), 4},
        {"start prefix", kwo_asr_session_start("capkey=sr.local.freetalk", &id), 5},
        {"start kind", kwo_asr_session_start("capkey=asr.remote.freetalk", &id), 22},
        {"start engine code", kwo_asr_session_start("capkey=asr.local.freetalk,teststartcode=9", &id), 9},
        {"dc realtime no", kwo_asr_session_start("capkey=asr.local.freetalk,realtime=no#capkey=asr.cloud.freetalk,realtime=yes", &id), 22},
        {"dc same kind", kwo_asr_session_start("capkey=asr.local.freetalk,realtime=yes#capkey=asr.local.grammar.v4,realtime=yes", &id), 3},
        {"dc no capkey", kwo_asr_session_start("realtime=yes#capkey=asr.cloud.freetalk,realtime=yes", &id), 4},
        {"recog null result", kwo_asr_recog(one_shot, audio_, 3200, nullptr, nullptr, nullptr), 1},
        {"recog syntax", kwo_asr_recog(one_shot, audio_, 3200, "candnum", nullptr, &result), 3},
        {"recog value", kwo_asr_recog(one_shot, audio_, 3200, "candnum=11", nullptr, &result), 3},
        {"recog free slot", kwo_asr_recog(200, audio_, 3200, nullptr, nullptr, &result), 16},
        {"recog id 256", kwo_asr_recog(256, audio_, 3200, nullptr, nullptr, &result), 16},
        {"recog id -1", kwo_asr_recog(-1, audio_, 3200, nullptr, nullptr, &result), 16},
        {"recog unknown dc", kwo_asr_recog(70000, audio_, 3200, nullptr, nullptr, &result), 16},
        {"recog engine code", kwo_asr_recog(one_shot, audio_, 3200, "", nullptr, &filled), 0},
        {"realtime feed", kwo_asr_recog(realtime, audio_, 3200, nullptr, nullptr, &result), 211},
        {"realtime end", kwo_asr_recog(realtime, audio_, 3200, nullptr, nullptr, &result), 214},
        {"stop free slot", kwo_asr_session_stop(200), 16},
        {"stop id 300", kwo_asr_session_stop(300), 16},
        {"cancel free slot", kwo_asr_task_cancel(200), 16},
        {"cancel dc", kwo_asr_task_cancel(double_channel), 0},
        {"confirm null", kwo_asr_confirm(one_shot, nullptr), 1},
        {"confirm null text", kwo_asr_confirm(one_shot, &null_text), 1},
        {"confirm empty", kwo_asr_confirm(one_shot, &empty), 1},
        {"confirm 2048", kwo_asr_confirm(one_shot, &too_long), 20},
        {"confirm dc", kwo_asr_confirm(double_channel, &empty) == 1 ? 22 : -1, 22},
        {"confirm free slot", kwo_asr_confirm(200, &null_text) == 1 ? 16 : -1, 16},
        {"check flag 3", kwo_asr_voice_check(one_shot, 3, audio_, 3200, nullptr, &check), 1},
        {"check null data", kwo_asr_voice_check(one_shot, 0, nullptr, 3200, nullptr, &check), 1},
        {"check zero", kwo_asr_voice_check(one_shot, 0, audio_, 0, nullptr, &check), 1},
        {"check odd", kwo_asr_voice_check(one_shot, 0, audio_, 3199, nullptr, &check), 1},
        {"check null out", kwo_asr_voice_check(one_shot, 0, audio_, 3200, nullptr, nullptr), 1},
        {"check format", kwo_asr_voice_check(one_shot, 0, audio_, 3200, "audioformat=alaw8k8bit", &check), 3},
        {"check range", kwo_asr_voice_check(one_shot, 0, audio_, 3200, "vadhead=30001", &check), 3},
        {"check free slot", kwo_asr_voice_check(200, 0, audio_, 3200, nullptr, &check), 16},
        {"check realtime", kwo_asr_voice_check(realtime, 0, audio_, 3200, nullptr, &check), 22},
        {"check not started", kwo_asr_voice_check(one_shot, 1, audio_, 3200, nullptr, &check), 203},
        {"check session alaw", kwo_asr_voice_check(alaw, 0, audio_, 3200, nullptr, &check), 7},
        {"grammar null", kwo_asr_load_grammar(nullptr, "g", &grammar), 1},
        {"grammar no capkey", kwo_asr_load_grammar("grammartype=jsgf", "g", &grammar), 4},
        {"grammar type", kwo_asr_load_grammar("capkey=asr.local.grammar.v4,grammartype=abnf", "g", &grammar), 3},
        {"grammar no engine", kwo_asr_load_grammar("capkey=asr.other.kind", "g", &grammar), 23},
        {"unload before load", kwo_asr_unload_grammar(1), 23},
        {"free null", kwo_asr_free_recog_result(nullptr), 1},
    };
    // All calls ran inside the initialiser, so only their codes are compared here.
    for (const auto& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
    // Only the empty-config recog was expected to fill a candidate.
    EXPECT_EQ(filled.count, 1u);
    kwo_asr_free_recog_result(&filled);
    kwo_asr_free_recog_result(&result);
    // Both realtime codes are logged as progress, not as failures.
    EXPECT_NE(Log().find("[vucommon][AsrSdk::Recog] PROGRESS(211:"), std::string::npos);
    EXPECT_NE(Log().find("[vucommon][AsrSdk::Recog] PROGRESS(214:"), std::string::npos);
}

TEST_F(AsrApi, SessionCountComesFromKwoSys) {
    // The limit of one session comes from kwo_init's maxsessioncount and applies to ASR.
    InitAll(1);
    int first = Start("capkey=asr.local.freetalk");
    ASSERT_GE(first, 0);
    EXPECT_EQ(Start("capkey=asr.local.freetalk"), -1000 - KWO_ERR_TOO_MANY_SESSIONS);
    EXPECT_NE(Log().find("Too Many Session    [SessionCount : 1],[MaxSessionCount : 1]"),
              std::string::npos);
    AsrRecogResult result;
    ASSERT_EQ(kwo_asr_recog(first, audio_, 3200, nullptr, nullptr, &result), 0);
    ASSERT_EQ(result.count, 1u);
    EXPECT_STREQ(result.items[0].text, "hello world");
    EXPECT_EQ(kwo_asr_free_recog_result(&result), 0);
    Stop(first);
    // The freed slot 0 is handed out again.
    EXPECT_EQ(Start("capkey=asr.local.freetalk"), 0);  // the lowest free slot again
}

TEST_F(AsrApi, ReleaseRefusesWhileSessionsAreOpen) {
    InitAll();
    int id = Start("capkey=asr.local.freetalk");
    ASSERT_GE(id, 0);
    // Release is refused while a session is open and leaves the SDK usable.
    EXPECT_EQ(kwo_asr_release(), KWO_ERR_SESSIONS_OPEN);
    AsrRecogResult result;
    EXPECT_EQ(kwo_asr_recog(id, audio_, 3200, nullptr, nullptr, &result), 0);
    kwo_asr_free_recog_result(&result);
    Stop(id);
    // Stopping the session did not release the engine; only kwo_asr_release does.
    EXPECT_EQ(Counter("kwo_asr_local_ft_recog", "TestEngineReleaseCount"), 0);
    EXPECT_EQ(kwo_asr_release(), 0);
    // After release the local freetalk library is no longer mapped.
    EXPECT_FALSE(Loaded("kwo_asr_local_ft_recog"));
    EXPECT_EQ(kwo_asr_release(), KWO_ERR_NOT_INIT);
    EXPECT_EQ(kwo_asr_init("datapath=/tmp"), 0);  // a fresh SDK object
    EXPECT_GE(Start("capkey=asr.local.freetalk"), 0);
}

TEST_F(AsrApi, SerialNumbersWrapAfter59999) {
    // The counter needs no init and keeps its value across tests in the process, so the loop
    // starts wherever it stands.
    int first = kwo_asr_get_request_serial_number();
    int previous = first;
    int wraps = 0;
    for (int i = 0; i < 60001; ++i) {
        int next = kwo_asr_get_request_serial_number();
        // Each step must add one, except that 59999 must be followed by 0.
        if (previous == 59999) {
            EXPECT_EQ(next, 0);
            ++wraps;
        } else {
            EXPECT_EQ(next, previous + 1);
        }
        previous = next;
    }
    EXPECT_EQ(wraps, 1);
}

TEST_F(AsrApi, ConfirmTextLimit) {
    InitAll();
    int id = Start("capkey=asr.local.freetalk");
    std::string text(2046, 'x');  // 2047 bytes with its terminator
    AsrConfirmInfo info{text.data()};
    EXPECT_EQ(kwo_asr_confirm(id, &info), 0);
    // The engine receives the full 2046-character text.
    EXPECT_EQ(Counter("kwo_asr_local_ft_recog", "TestEngineLastConfirmLength"), 2046);
    text.push_back('x');  // 2048 bytes
    info.text = text.data();
    EXPECT_EQ(kwo_asr_confirm(id, &info), KWO_ERR_TOO_LONG);
}

TEST_F(AsrApi, ResultsAreCopiesAndPluginMemoryGoesBack) {
    InitAll();
    int id = Start("capkey=asr.local.freetalk,testitems=12,testtext=fine day,testscore=70");
    // A bogus pointer and count 99 show that recog writes the result without reading what was
    // there.
    AsrRecogResult result{reinterpret_cast<AsrRecogResultItem*>(0x1), 99};  // overwritten
    ASSERT_EQ(kwo_asr_recog(id, audio_, 3200, nullptr, nullptr, &result), 0);
    // The engine's own result memory was given back before recog returned, so the caller holds
    // only the core's copy.
    EXPECT_EQ(Counter("kwo_asr_local_ft_recog", "TestEngineLiveResults"), 0);
    ASSERT_EQ(result.count, 10u);  // never more than ten candidates
    for (uint32_t i = 0; i < result.count; ++i) {
        EXPECT_STREQ(result.items[i].text, "fine day");
        // The test engine lowers the score by one per candidate: 70, 69, and so on.
        EXPECT_EQ(result.items[i].score, 70u - i);
    }
    EXPECT_EQ(kwo_asr_free_recog_result(&result), 0);
    // Freeing clears the pointer and count, so a second free of the same struct returns 0.
    EXPECT_EQ(result.items, nullptr);
    EXPECT_EQ(result.count, 0u);
    EXPECT_EQ(kwo_asr_free_recog_result(&result), 0);

    int absent = Start("capkey=asr.local.freetalk,testitems=3");
    ASSERT_EQ(kwo_asr_recog(absent, audio_, 3200, nullptr, nullptr, &result), 0);
    ASSERT_EQ(result.count, 3u);
    EXPECT_STREQ(result.items[2].text, "");  // an absent text becomes ""
    kwo_asr_free_recog_result(&result);

    int failing = Start("capkey=asr.local.freetalk,testcode=10");
    // The engine's failure code passes through unchanged, and its result memory is still given
    // back.
    EXPECT_EQ(kwo_asr_recog(failing, audio_, 3200, nullptr, nullptr, &result), 10);
    EXPECT_EQ(Counter("kwo_asr_local_ft_recog", "TestEngineLiveResults"), 0);
    kwo_asr_free_recog_result(&result);
}

TEST_F(AsrApi, TwoCapabilityKeysShareOneLibrary) {
    // Both keys in initCapkeys name the cloud library, so init binds it once.
    InitAll(256, "datapath=/tmp,initCapkeys=asr.cloud.freetalk; asr.cloud.grammar");
    EXPECT_EQ(Counter("kwo_asr_cloud_recog", "TestEngineInitCount"), 1);
    int a = Start("capkey=asr.cloud.freetalk");
    int b = Start("capkey=asr.cloud.grammar");
    int c = Start("capkey=ASR.cloud.freetalk.uyghur");  // the prefix ignores case
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    EXPECT_GE(c, 0);
    // Further keys, including one in upper case, reuse that binding without a second engine init.
    EXPECT_EQ(Counter("kwo_asr_cloud_recog", "TestEngineInitCount"), 1);
    // Each session still gets its own engine instance.
    EXPECT_EQ(Counter("kwo_asr_cloud_recog", "TestEngineLiveEngines"), 3);
}

TEST_F(AsrApi, IncompletePluginIsRefusedAndRetried) {
    // This engine lacks the confirm function, so binding it must fail.
    Install("test_engine_no_confirm", "kwo_asr_local_recog");
    InitAll();
    EXPECT_EQ(Start("capkey=asr.local.grammar.v4"), -1000 - KWO_ERR_NO_ENGINE);
    // The refused library is not left mapped, and the failure names the missing function as null.
    EXPECT_FALSE(Loaded("kwo_asr_local_recog"));
    EXPECT_NE(Log().find("Load function from lib failed"), std::string::npos);
    EXPECT_NE(Log().find("KwoAsrConfirmResultFunc[(nil)]"), std::string::npos);
    Install("test_engine_full", "kwo_asr_local_recog");
    // The failed load was not remembered, so putting the full engine back lets the same key bind.
    EXPECT_GE(Start("capkey=asr.local.grammar.v4"), 0);

    Install("test_engine_fail_init", "kwo_asr_local_ft_recog");
    // The engine's init code 9 reaches the caller, mapped by Start to -1009.
    EXPECT_EQ(Start("capkey=asr.local.freetalk"), -1000 - 9);
    EXPECT_FALSE(Loaded("kwo_asr_local_ft_recog"));
    EXPECT_NE(Log().find("Init dll kwo_asr_local_ft_recog failed."), std::string::npos);
    Install("test_engine_full", "kwo_asr_local_ft_recog");
    EXPECT_GE(Start("capkey=asr.local.freetalk"), 0);
}

TEST_F(AsrApi, InitFailingPartWayLeavesTheSdkUninitialised) {
    // The handler's size tells its allocation apart from the binding's.
    static_assert(sizeof(kwo::AsrDoubleChannelHandler) != sizeof(kwo::AsrDllInterface));
    InitSys();
    int id = -1;
    // The SDK object comes first, so that only init's own allocations meet the failure.
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.freetalk", &id), KWO_ERR_NOT_INIT);
    const char* config = "datapath=/tmp,initCapkeys=asr.cloud.freetalk";
    // The next nothrow allocation of the handler's size fails, which happens partway through
    // kwo_asr_init after the cloud binding is prepared.
    asrtest::FailNextNothrowAllocation(sizeof(kwo::AsrDoubleChannelHandler));
    EXPECT_EQ(kwo_asr_init(config), KWO_ERR_NO_MEMORY);
    ASSERT_TRUE(asrtest::NothrowAllocationFailed());
    EXPECT_FALSE(Loaded("kwo_asr_cloud_recog"));  // the plug-in it had prepared is gone again
    // A half-finished init leaves neither a usable SDK nor one that release would accept.
    ASSERT_EQ(kwo_asr_session_start("capkey=asr.cloud.freetalk", &id), KWO_ERR_NOT_INIT);
    EXPECT_EQ(kwo_asr_release(), KWO_ERR_NOT_INIT);

    ASSERT_EQ(kwo_asr_init(config), 0);
    // The failed attempt's load was undone, so the reloaded library counts exactly one init.
    EXPECT_EQ(Counter("kwo_asr_cloud_recog", "TestEngineInitCount"), 1);
    EXPECT_GE(Start("capkey=asr.local.freetalk,realtime=yes#capkey=asr.cloud.freetalk,"
                    "realtime=yes"),
              65536);
}

TEST_F(AsrApi, FailedEngineStopIsNotRepeated) {
    InitAll();
    const struct {
        const char* config;
        int code;  // of kwo_asr_session_stop
    } cases[] = {
        {"capkey=asr.local.freetalk,teststopcode=9", 9},
        // A double-channel stop does not report its channels' codes.
        {"capkey=asr.local.freetalk,realtime=yes,teststopcode=9#capkey=asr.cloud.freetalk,"
         "realtime=yes",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        int id = -1;
        ASSERT_EQ(kwo_asr_session_start(c.config, &id), 0);
        const long before = Counter("kwo_asr_local_ft_recog", "TestEngineStopCount");
        EXPECT_EQ(kwo_asr_session_stop(id), c.code);
        // Once by the stop; the session, gone with it, does not try again.
        EXPECT_EQ(Counter("kwo_asr_local_ft_recog", "TestEngineStopCount"), before + 1);
        // The session is gone even after a failed stop.
        EXPECT_EQ(kwo_asr_session_stop(id), KWO_ERR_SESSION_INVALID);
    }
    // Release succeeds, so no session or binding is left behind.
    EXPECT_EQ(kwo_asr_release(), 0);
}

TEST_F(AsrApi, LoadFailureLogsTheLoadersReason) {
    InitSys(256, 1);  // errors only: the reason must come with the failure
    ASSERT_EQ(kwo_asr_init("datapath=/tmp"), 0);
    // Garbage is written under a temporary name and renamed in, so the loader finds a file that is
    // not a library.
    testsupport::WriteFile(Folder() / "libkwo_asr_local_recog.so.tmp", "not a library");
    fs::rename(Folder() / "libkwo_asr_local_recog.so.tmp", Folder() / "libkwo_asr_local_recog.so");
    fs::remove(Folder() / "libkwo_asr_local_ft_recog.so");
    const struct {
        const char* library;
        const char* config;
    } cases[] = {
        {"kwo_asr_local_recog", "capkey=asr.local.grammar.v4"},  // not a shared library
        {"kwo_asr_local_ft_recog", "capkey=asr.local.freetalk"},  // missing
        {"kwo_nlu", "capkey=asr.local.dialog"},                   // missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        const fs::path path = Folder() / ("lib" + std::string(c.library) + ".so");
        // The test's own dlopen fails the same way and yields the loader's message for comparison.
        ASSERT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);
        std::string reason = dlerror();
        // Only the text after the path is compared, since the core may log the path differently.
        reason = reason.substr(reason.find(".so: ") + 5);  // the loader's words after the path
        EXPECT_EQ(Start(c.config), -1000 - KWO_ERR_NO_ENGINE);
        std::string line = LineWith(Log(), reason);
        // The line carrying the loader's reason must carry the error-level mark, so the reason is
        // logged even at log level 1.
        EXPECT_NE(line.find(" L1 "), std::string::npos) << "reason: " << reason << "\n" << Log();
    }
}

TEST_F(AsrApi, ReleaseWaitsForARunningGrammarCall) {
    InitSys();
    // The test's own reference keeps the grammar engine mapped whatever the core does, so
    // that a release under a running call shows as a count rather than a crash.
    const fs::path engine = Folder() / "libkwo_asr_local_recog.so";
    std::unique_ptr<void, int (*)(void*)> handle(dlopen(engine.c_str(), RTLD_NOW), dlclose);
    ASSERT_NE(handle, nullptr);
    auto set_gate =
        reinterpret_cast<void (*)(int)>(dlsym(handle.get(), "TestEngineSetGrammarGate"));
    auto wait_at_gate =
        reinterpret_cast<int (*)(int)>(dlsym(handle.get(), "TestEngineWaitForGrammarAtGate"));
    auto released_during =
        reinterpret_cast<int (*)()>(dlsym(handle.get(), "TestEngineReleasedDuringGrammar"));
    ASSERT_TRUE(set_gate && wait_at_gate && released_during);

    constexpr const char* kGrammarKey = "capkey=asr.local.grammar.v4";
    constexpr uint32_t kWaitingId = 4242;  // the engine holds calls on this id at its gate
    const std::string saved = (dir_ / "g.bin").string();
    const struct {
        const char* what;
        std::function<int()> call;
    } cases[] = {
        {"load",
         [&] {
             uint32_t id = 0;
             return kwo_asr_load_grammar(kGrammarKey, "wait", &id);
         }},
        {"unload", [&] { return kwo_asr_unload_grammar(kWaitingId); }},
        {"save", [&] { return kwo_asr_save_compiled_grammar(kWaitingId, saved.c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round inits afresh, because the previous round ended with a release.
        ASSERT_EQ(kwo_asr_init("datapath=/tmp"), 0);
        uint32_t bound = 0;
        ASSERT_EQ(kwo_asr_load_grammar(kGrammarKey, "g", &bound), 0);  // binds the engine

        // Closing the gate makes the engine park calls on the "wait" grammar or on kWaitingId
        // until it opens.
        set_gate(0);
        int call_rc = -1;
        // The gated call runs on its own thread, so the main thread can start a release while the
        // call is parked.
        std::thread call([&] { call_rc = c.call(); });
        // Waits up to 60000 ms for the call to reach the gate.
        const bool at_gate = wait_at_gate(60000) == 1;
        std::atomic<pid_t> releaser{0};
        std::atomic<bool> released{false};
        int release_rc = -1;
        std::thread release;
        if (at_gate) {
            release = std::thread([&] {
                // The release thread records its tid, so the main thread can see it sleep.
                releaser = gettid();
                release_rc = kwo_asr_release();
                released = true;
            });
            // Until the release waits for the call or, not waiting, has already run.
            testsupport::WaitUntil(
                [&] { return released || (releaser != 0 && Asleep(releaser)); },
                std::chrono::seconds(60));
        }
        // Opening the gate only after the release is waiting checks that the release waited for
        // the call.
        set_gate(1);
        call.join();
        if (release.joinable()) release.join();
        // Checked after both joins, so a failure never leaves a thread running.
        ASSERT_TRUE(at_gate);
        EXPECT_EQ(call_rc, 0);
        EXPECT_EQ(release_rc, 0);
        // The engine saw no release while the call was inside it.
        EXPECT_EQ(released_during(), 0);
    }
}

TEST_F(AsrApi, LocalKeyWithoutDatapathFailsBeforeLoading) {
    InitSys();
    // A local key in initCapkeys fails init when no datapath is given.
    EXPECT_EQ(kwo_asr_init("initCapkeys=asr.local.freetalk"), KWO_ERR_NO_DATAPATH);
    // Init with no datapath succeeds when it names no local key.
    ASSERT_EQ(kwo_asr_init("fileflag=none"), 0);
    EXPECT_EQ(Start("capkey=asr.local.freetalk"), -1000 - KWO_ERR_NO_DATAPATH);
    // The missing datapath is caught before the library is loaded.
    EXPECT_FALSE(Loaded("kwo_asr_local_ft_recog"));
    EXPECT_NE(Log().find("local capkey(asr.local.freetalk) but no datapath"), std::string::npos);
    EXPECT_GE(Start("capkey=asr.cloud.freetalk"), 0);  // cloud keys need no datapath
}

TEST_F(AsrApi, MisuseReturnsCodes) {
    InitAll();
    AsrRecogResult result;
    // Slot 0 has never been started, so recog finds no session.
    EXPECT_EQ(kwo_asr_recog(0, audio_, 3200, nullptr, nullptr, &result), KWO_ERR_SESSION_INVALID);
    int id = Start("capkey=asr.local.freetalk");
    Stop(id);
    // A stopped id is invalid for both recog and stop.
    EXPECT_EQ(kwo_asr_recog(id, audio_, 3200, nullptr, nullptr, &result), KWO_ERR_SESSION_INVALID);
    EXPECT_EQ(kwo_asr_session_stop(id), KWO_ERR_SESSION_INVALID);
    AsrRecogResult empty{nullptr, 0};
    // Freeing an already empty result is accepted.
    EXPECT_EQ(kwo_asr_free_recog_result(&empty), 0);

    // A fetch waiting on its engine returns once the task is cancelled.
    int waiting = Start("capkey=asr.local.freetalk,realtime=yes,testdelayms=60000");
    ASSERT_EQ(kwo_asr_recog(waiting, audio_, 3200, nullptr, nullptr, &result), 211);
    std::atomic<bool> returned{false};
    std::thread fetch([&] {
        AsrRecogResult fetched;
        // Null data with zero length fetches the pending result; after the cancel it returns 0
        // with no candidates.
        EXPECT_EQ(kwo_asr_recog(waiting, nullptr, 0, nullptr, nullptr, &fetched), 0);
        EXPECT_EQ(fetched.count, 0u);
        returned = true;
    });
    // Cancel is repeated because one issued before the fetch starts waiting would have nothing to
    // end.
    while (!returned) {
        EXPECT_EQ(kwo_asr_task_cancel(waiting), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fetch.join();
}

TEST_F(AsrApi, DoubleChannelPicksByScoreAndTime) {
    InitAll();
    const struct {
        const char* config;
        const char* text;  // nullptr: an empty result
    } cases[] = {
        // The local result is good enough at once.
        {"capkey=asr.local.freetalk,realtime=yes,testtext=local,testscore=90#"
         "capkey=asr.cloud.freetalk,realtime=yes,testtext=cloud,testscore=99,testdelayms=300",
         "local"},
        // A weak local result waits for the cloud until the first time-out.
        {"capkey=asr.local.freetalk,realtime=yes,testtext=local,testscore=40,timeoutFirst=300#"
         "capkey=asr.cloud.freetalk,realtime=yes,testtext=cloud,testscore=70,testdelayms=100",
         "cloud"},
        // The channels may come in either order.
        {"capkey=asr.cloud.freetalk,realtime=yes,testtext=cloud,testscore=0#"
         "capkey=asr.local.freetalk,realtime=yes,testtext=local,testscore=40",
         "local"},
        // Nothing qualifies before the second time-out: an empty result and 0.
        {"capkey=asr.local.freetalk,realtime=yes,testdelayms=5000,timeoutFirst=100,"
         "timeoutSecond=300#capkey=asr.cloud.freetalk,realtime=yes,testscore=0",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        int id = Start(c.config);
        ASSERT_GE(id, 65536);
        AsrRecogResult result;
        // Feeding a double-channel session reports progress 211, as a single realtime session
        // does.
        EXPECT_EQ(kwo_asr_recog(id, audio_, 3200, nullptr, nullptr, &result), 211);
        // The fetch applies the score and time-out rules across both channels.
        ASSERT_EQ(kwo_asr_recog(id, nullptr, 0, nullptr, nullptr, &result), 0);
        if (c.text == nullptr) {
            EXPECT_EQ(result.count, 0u);
        } else {
            ASSERT_GE(result.count, 1u);
            EXPECT_STREQ(result.items[0].text, c.text);
        }
        kwo_asr_free_recog_result(&result);
        Stop(id);
    }
    // At least one case rejected a late channel result on time-out, and that was logged.
    EXPECT_NE(Log().find("Out Time, Reject Recog"), std::string::npos);
    // Stopping each double-channel session also ended its local channel engine.
    EXPECT_EQ(Counter("kwo_asr_local_ft_recog", "TestEngineLiveEngines"), 0);
    EXPECT_EQ(kwo_asr_release(), 0);  // every channel session was stopped
}

TEST_F(AsrApi, VoiceCheckThroughASession) {
    InitAll();
    // Energy VAD with a vadhead of 300 applies to every check on this session.
    int id = Start("capkey=asr.local.freetalk,vadmode=energy,vadhead=300");
    sdktest::Pcm silence = sdktest::Silence(1000);
    AsrVoiceCheckResult check;
    ASSERT_EQ(kwo_asr_voice_check(id, 0, silence.data(), sdktest::ByteCount(silence), nullptr,
                                  &check), 0);
    // One second of silence alone gives status 5 and no voice segment.
    EXPECT_EQ(check.status, 5);
    EXPECT_EQ(check.voice, nullptr);

    sdktest::Pcm speech = sdktest::Join({sdktest::Silence(260), sdktest::Tone(780, 440, 600),
                                         sdktest::Silence(700)});
    // The call passes its own vadhead=3000 beside the session's 300.
    ASSERT_EQ(kwo_asr_voice_check(id, 0, speech.data(), sdktest::ByteCount(speech),
                                  "vadhead=3000", &check), 0);
    EXPECT_EQ(check.status, 4);
    ASSERT_NE(check.voice, nullptr);
    // The voice must exceed 780 ms of audio at 32 bytes per millisecond.
    EXPECT_GT(check.length, 780 * 32);
}

TEST_F(AsrApi, GrammarsGoToTheGrammarEngine) {
    InitAll();
    uint32_t id = 0;
    // The dialog key loads through the local grammar library.
    ASSERT_EQ(kwo_asr_load_grammar("capkey=asr.local.dialog", "#JSGF V1.0;", &id), 0);
    EXPECT_TRUE(Loaded("kwo_asr_local_recog"));
    EXPECT_EQ(kwo_asr_save_compiled_grammar(id, (dir_ / "g.bin").c_str()), 0);
    EXPECT_EQ(kwo_asr_unload_grammar(id), 0);
    // After unload, the null path is still reported as an invalid argument.
    EXPECT_EQ(kwo_asr_save_compiled_grammar(id, nullptr), KWO_ERR_INVALID_ARG);
}

}  // namespace
