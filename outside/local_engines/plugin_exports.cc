// The engine plug-in table of a local engine. Built twice: LOCAL_ENGINE_KIND names the
// engine of each library (kFreeTalk over the model's language model, kGrammar for JSGF
// grammars).
#include "outside/local_engines/local_plugin.h"

using local_engine::EngineKind;
namespace le = local_engine;

namespace {
// The kind is fixed when the library is compiled, and every export below passes it on, so one
// source yields one library per engine kind.
constexpr EngineKind kKind = EngineKind::LOCAL_ENGINE_KIND;
}

int KwoAsrInit(const KwoConfigMap* init_config) { return le::PluginInit(init_config); }
int KwoAsrRelease(void) { return le::PluginRelease(); }
int KwoAsrLoadGrammar(const KwoConfigMap* config, const char* grammar, int reserved,
                      uint32_t* grammar_id) {
    (void)reserved;
    return le::PluginLoadGrammar(kKind, config, grammar, grammar_id);
}
int KwoAsrUnloadGrammar(uint32_t grammar_id) { return le::PluginUnloadGrammar(kKind, grammar_id); }
int KwoAsrSaveGrammar(uint32_t grammar_id, const char* file_name) {
    return le::PluginSaveGrammar(kKind, grammar_id, file_name);
}
int KwoAsrStartSession(const KwoConfigMap* config, void** engine) {
    return le::PluginStartSession(kKind, config, engine);
}
int KwoAsrRecog(void* engine, const void* voice, uint32_t voice_length,
                const KwoConfigMap* config, const char* grammar, AsrRecogResult* result) {
    // The grammar argument is passed on, but PluginRecog ignores it because a session's grammar is
    // fixed when the session starts.
    return le::PluginRecog(engine, voice, voice_length, config, grammar, result);
}
int KwoAsrFreeRecogResult(AsrRecogResult* result) { return le::PluginFreeRecogResult(result); }
int KwoAsrStopSession(void** engine) { return le::PluginStopSession(engine); }
// Cancelling only raises a flag on the engine, which its decoder checks before decoding begins.
int KwoAsrTaskCancel(void* engine) { return le::PluginTaskCancel(engine); }
int KwoAsrConfirmResult(void* engine, const AsrConfirmInfo* info) {
    return le::PluginConfirmResult(engine, info);
}
