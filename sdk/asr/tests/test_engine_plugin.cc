// An engine plug-in for the core's tests. Its behaviour comes from session keys:
//   testtext (default "hello world"), testscore (80), testitems (1), testcode (recognition
//   code, 0), teststartcode (session start code, 0), testdelayms (a fetch waits this long
//   unless cancelled), testendbytes (real time: 214 once this much audio came, 6400).
// Built in variants: TEST_ENGINE_NO_CONFIRM lacks KwoAsrConfirmResult, TEST_ENGINE_FAIL_INIT
// fails KwoAsrInit with 9.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "sdk/include/kwo_asr_plugin.h"

namespace {

std::atomic<int> g_init_count{0};
std::atomic<int> g_release_count{0};
std::atomic<int> g_live_results{0};
std::atomic<int> g_live_engines{0};
std::atomic<unsigned> g_next_grammar{1};
std::atomic<size_t> g_last_confirm_length{0};

struct TestEngine {
    KwoConfigMap config;
    std::mutex mutex;
    std::condition_variable cancelled_cv;
    bool cancelled = false;
    size_t fed = 0;
};

std::string Value(const KwoConfigMap& map, const char* key, const char* fallback) {
    auto found = map.find(key);
    return found == map.end() ? fallback : found->second;
}

int IntValue(const KwoConfigMap& map, const char* key, int fallback) {
    auto found = map.find(key);
    return found == map.end() ? fallback : std::atoi(found->second.c_str());
}

char* Copy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int FillResult(const KwoConfigMap& config, AsrRecogResult* result) {
    int items = IntValue(config, "testitems", 1);
    if (items <= 0) return 0;
    result->items = static_cast<AsrRecogResultItem*>(std::calloc(items, sizeof(AsrRecogResultItem)));
    result->count = static_cast<uint32_t>(items);
    std::string text = Value(config, "testtext", "hello world");
    for (int i = 0; i < items; ++i) {
        result->items[i].score = static_cast<uint32_t>(IntValue(config, "testscore", 80)) - i;
        // The last of several candidates has no text: the core must turn it into "".
        result->items[i].text = (items > 1 && i == items - 1) ? nullptr : Copy(text);
    }
    ++g_live_results;
    return 0;
}

}  // namespace

extern "C" {

KWO_API int TestEngineInitCount() { return g_init_count; }
KWO_API int TestEngineReleaseCount() { return g_release_count; }
KWO_API int TestEngineLiveResults() { return g_live_results; }
KWO_API int TestEngineLiveEngines() { return g_live_engines; }
KWO_API size_t TestEngineLastConfirmLength() { return g_last_confirm_length; }

int KwoAsrInit(const KwoConfigMap* init_config) {
    (void)init_config;
    ++g_init_count;
#ifdef TEST_ENGINE_FAIL_INIT
    return 9;
#else
    return 0;
#endif
}

int KwoAsrRelease(void) {
    ++g_release_count;
    return 0;
}

int KwoAsrLoadGrammar(const KwoConfigMap* config, const char* grammar, int reserved,
                      uint32_t* grammar_id) {
    (void)config;
    (void)reserved;
    if (grammar == nullptr || grammar_id == nullptr) return 1;
    *grammar_id = g_next_grammar++;
    return 0;
}

int KwoAsrUnloadGrammar(uint32_t grammar_id) { return grammar_id == 0 ? 1 : 0; }
int KwoAsrSaveGrammar(uint32_t grammar_id, const char* file_name) {
    return grammar_id == 0 || file_name == nullptr ? 1 : 0;
}

int KwoAsrStartSession(const KwoConfigMap* config, void** engine) {
    int code = IntValue(*config, "teststartcode", 0);
    if (code != 0) return code;
    auto* fresh = new TestEngine;
    fresh->config = *config;
    *engine = fresh;
    ++g_live_engines;
    return 0;
}

int KwoAsrRecog(void* engine, const void* voice, uint32_t voice_length,
                const KwoConfigMap* config, const char* grammar, AsrRecogResult* result) {
    (void)grammar;
    auto* e = static_cast<TestEngine*>(engine);
    if (e == nullptr || config == nullptr || result == nullptr) return 1;
    const bool realtime = Value(*config, "realtime", "no") == "yes";
    if (realtime && voice != nullptr && voice_length > 0) {
        std::lock_guard<std::mutex> lock(e->mutex);
        e->fed += voice_length;
        e->cancelled = false;
        return e->fed >= static_cast<size_t>(IntValue(*config, "testendbytes", 6400)) ? 214 : 211;
    }
    if (!realtime && (voice == nullptr || voice_length == 0)) return 1;
    int delay = IntValue(*config, "testdelayms", 0);
    {
        std::unique_lock<std::mutex> lock(e->mutex);
        if (delay > 0 &&
            e->cancelled_cv.wait_for(lock, std::chrono::milliseconds(delay),
                                     [e] { return e->cancelled; })) {
            e->cancelled = false;
            e->fed = 0;
            return 0;  // cancelled: no result
        }
        e->fed = 0;
    }
    FillResult(*config, result);
    return IntValue(*config, "testcode", 0);
}

int KwoAsrFreeRecogResult(AsrRecogResult* result) {
    if (result == nullptr) return 1;
    if (result->items != nullptr) {
        for (uint32_t i = 0; i < result->count; ++i) std::free(result->items[i].text);
        std::free(result->items);
        --g_live_results;
    }
    result->items = nullptr;
    result->count = 0;
    return 0;
}

int KwoAsrStopSession(void** engine) {
    if (engine == nullptr || *engine == nullptr) return 1;
    delete static_cast<TestEngine*>(*engine);
    *engine = nullptr;
    --g_live_engines;
    return 0;
}

int KwoAsrTaskCancel(void* engine) {
    auto* e = static_cast<TestEngine*>(engine);
    if (e == nullptr) return 1;
    {
        std::lock_guard<std::mutex> lock(e->mutex);
        e->cancelled = true;
    }
    e->cancelled_cv.notify_all();
    return 0;
}

#ifndef TEST_ENGINE_NO_CONFIRM
int KwoAsrConfirmResult(void* engine, const AsrConfirmInfo* info) {
    if (engine == nullptr || info == nullptr || info->text == nullptr) return 1;
    g_last_confirm_length = std::strlen(info->text);
    return 0;
}
#endif

}  // extern "C"
