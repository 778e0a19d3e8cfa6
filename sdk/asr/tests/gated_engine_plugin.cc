// An engine plug-in whose every call reports to the probe (plugin_probe.h) and can be held
// there by the test: a slow stop, recognition, cancel or start on demand, without sleeping.
// Its recognition returns one candidate "gated" with score 70 and ignores cancels, like an
// engine that finishes a fetch already sent. Its recognition, stop and cancel ask the core
// for a request serial number from inside, as the cloud engine does, and fail (1) when the
// answer is not one the core gives.
#include <cstdlib>
#include <cstring>

#include "sdk/asr/tests/plugin_probe.h"
#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_asr_plugin.h"

namespace {

using asrtest::PluginCall;
using asrtest::ProbedCall;

// One per session; holds nothing, its address is what the probe tells engines apart by.
struct GatedEngine {
    char unused = 0;
};

// False when the core's answer is not a serial number.
bool AskSerialNumber() {
    int serial = kwo_asr_get_request_serial_number();
    return serial >= 0 && serial <= 59999;
}

}  // namespace

extern "C" {

int KwoAsrInit(const KwoConfigMap* init_config) {
    ProbedCall call(PluginCall::kInit, nullptr);
    return init_config == nullptr ? 1 : 0;
}

int KwoAsrRelease(void) {
    asrtest::ProbeRelease();
    return 0;
}

int KwoAsrLoadGrammar(const KwoConfigMap* config, const char* grammar, int reserved,
                      uint32_t* grammar_id) {
    ProbedCall call(PluginCall::kGrammar, nullptr);
    (void)config;
    (void)grammar;
    (void)reserved;
    (void)grammar_id;
    return KWO_ERR_NOT_SUPPORTED;
}

int KwoAsrUnloadGrammar(uint32_t grammar_id) {
    ProbedCall call(PluginCall::kGrammar, nullptr);
    (void)grammar_id;
    return KWO_ERR_NOT_SUPPORTED;
}

int KwoAsrSaveGrammar(uint32_t grammar_id, const char* file_name) {
    ProbedCall call(PluginCall::kGrammar, nullptr);
    (void)grammar_id;
    (void)file_name;
    return KWO_ERR_NOT_SUPPORTED;
}

int KwoAsrStartSession(const KwoConfigMap* config, void** engine) {
    auto* fresh = new GatedEngine;
    ProbedCall call(PluginCall::kStart, fresh);
    if (config == nullptr || engine == nullptr) {
        delete fresh;
        return 1;
    }
    *engine = fresh;
    return 0;
}

int KwoAsrRecog(void* engine, const void* voice, uint32_t voice_length,
                const KwoConfigMap* config, const char* grammar, AsrRecogResult* result) {
    ProbedCall call(PluginCall::kRecog, engine);
    (void)voice;
    (void)voice_length;
    (void)config;
    (void)grammar;
    auto* e = static_cast<GatedEngine*>(engine);
    if (e == nullptr || result == nullptr) return 1;
    if (!AskSerialNumber()) return 1;
    result->items = static_cast<AsrRecogResultItem*>(std::calloc(1, sizeof(AsrRecogResultItem)));
    result->items[0].score = 70;
    result->items[0].text = strdup("gated");
    result->count = 1;
    return 0;
}

int KwoAsrFreeRecogResult(AsrRecogResult* result) {
    ProbedCall call(PluginCall::kFree, nullptr);
    if (result == nullptr) return 1;
    for (uint32_t i = 0; i < result->count; ++i) std::free(result->items[i].text);
    std::free(result->items);
    result->items = nullptr;
    result->count = 0;
    return 0;
}

int KwoAsrStopSession(void** engine) {
    if (engine == nullptr || *engine == nullptr) return 1;
    auto* e = static_cast<GatedEngine*>(*engine);
    {
        ProbedCall call(PluginCall::kStop, e);
        if (!AskSerialNumber()) return 1;
    }
    asrtest::ProbeStopped(e);
    delete e;
    *engine = nullptr;
    return 0;
}

int KwoAsrTaskCancel(void* engine) {
    ProbedCall call(PluginCall::kCancel, engine);
    auto* e = static_cast<GatedEngine*>(engine);
    if (e == nullptr) return 1;
    return AskSerialNumber() ? 0 : 1;
}

int KwoAsrConfirmResult(void* engine, const AsrConfirmInfo* info) {
    ProbedCall call(PluginCall::kConfirm, engine);
    return engine == nullptr || info == nullptr ? 1 : 0;
}

}  // extern "C"
