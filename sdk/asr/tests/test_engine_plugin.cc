// An engine plug-in for the core's tests. Its behaviour comes from session keys:
//   testtext (default "hello world"), testscore (80), testitems (1), testcode (recognition
//   code, 0), teststartcode (session start code, 0), teststopcode (session stop code, 0),
//   testdelayms (a fetch waits this long unless cancelled), testendbytes (real time: 214 once
//   this much audio came, 6400).
// Grammar calls on the grammar text "wait" (load) or the grammar id 4242 (unload, save)
// stay inside the plug-in until the test opens the grammar gate, so that a test can act
// while such a call runs.
// Built in variants: TEST_ENGINE_NO_CONFIRM lacks KwoAsrConfirmResult, TEST_ENGINE_FAIL_INIT
// fails KwoAsrInit with 9.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/include/kwo_asr_plugin.h"

namespace {

std::atomic<int> g_init_count{0};
std::atomic<int> g_release_count{0};
std::atomic<int> g_live_results{0};
std::atomic<int> g_live_engines{0};
std::atomic<unsigned> g_next_grammar{1};
std::atomic<size_t> g_last_confirm_length{0};
std::atomic<int> g_stop_calls{0};

constexpr uint32_t kGateGrammarId = 4242;

// Grammar calls held at the gate, and releases that came while one was held.
std::mutex g_gate_mutex;
std::condition_variable g_gate_changed;
bool g_gate_open = true;
int g_calls_at_gate = 0;
int g_released_during_grammar = 0;

void PassGrammarGate() {
    std::unique_lock<std::mutex> lock(g_gate_mutex);
    ++g_calls_at_gate;
    g_gate_changed.notify_all();
    g_gate_changed.wait(lock, [] { return g_gate_open; });
    --g_calls_at_gate;
}

struct TestEngine {
    KwoConfigMap config;
    std::mutex mutex;
    std::condition_variable cancelled_cv;
    bool cancelled = false;
    size_t fed = 0;
};

// Engines whose stop was refused: still the caller's to stop, so they stay valid (a second
// stop is counted, not a crash) until the plug-in is released.
std::mutex g_refused_mutex;
std::vector<TestEngine*> g_refused_engines;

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
KWO_API int TestEngineStopCount() { return g_stop_calls; }
KWO_API int TestEngineReleasedDuringGrammar() {
    std::lock_guard<std::mutex> lock(g_gate_mutex);
    return g_released_during_grammar;
}
KWO_API void TestEngineSetGrammarGate(int open) {
    std::lock_guard<std::mutex> lock(g_gate_mutex);
    g_gate_open = open != 0;
    g_gate_changed.notify_all();
}
// 1 once a grammar call waits at the gate, 0 when none came within `timeout_ms`.
KWO_API int TestEngineWaitForGrammarAtGate(int timeout_ms) {
    std::unique_lock<std::mutex> lock(g_gate_mutex);
    return g_gate_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                   [] { return g_calls_at_gate > 0; })
               ? 1
               : 0;
}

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
    {
        // Released under a running grammar call: note it and let the call go, so that the
        // test sees the fault instead of hanging on it.
        std::lock_guard<std::mutex> lock(g_gate_mutex);
        if (g_calls_at_gate > 0) {
            ++g_released_during_grammar;
            g_gate_open = true;
            g_gate_changed.notify_all();
        }
    }
    std::lock_guard<std::mutex> lock(g_refused_mutex);
    for (TestEngine* engine : g_refused_engines) {
        delete engine;
        --g_live_engines;
    }
    g_refused_engines.clear();
    return 0;
}

int KwoAsrLoadGrammar(const KwoConfigMap* config, const char* grammar, int reserved,
                      uint32_t* grammar_id) {
    (void)config;
    (void)reserved;
    if (grammar == nullptr || grammar_id == nullptr) return 1;
    if (std::strcmp(grammar, "wait") == 0) PassGrammarGate();
    *grammar_id = g_next_grammar++;
    return 0;
}

int KwoAsrUnloadGrammar(uint32_t grammar_id) {
    if (grammar_id == kGateGrammarId) PassGrammarGate();
    return grammar_id == 0 ? 1 : 0;
}
int KwoAsrSaveGrammar(uint32_t grammar_id, const char* file_name) {
    if (grammar_id == kGateGrammarId) PassGrammarGate();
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
    ++g_stop_calls;
    if (engine == nullptr || *engine == nullptr) return 1;
    auto* e = static_cast<TestEngine*>(*engine);
    if (int code = IntValue(e->config, "teststopcode", 0); code != 0) {
        std::lock_guard<std::mutex> lock(g_refused_mutex);
        if (std::find(g_refused_engines.begin(), g_refused_engines.end(), e) ==
            g_refused_engines.end()) {
            g_refused_engines.push_back(e);
        }
        return code;
    }
    delete e;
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
