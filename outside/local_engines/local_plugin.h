#pragma once
// The engine plug-in table shared by the two local engines; each library's exported
// functions forward here with its kind.
#include "sdk/include/kwo_asr_plugin.h"

namespace local_engine {

enum class EngineKind { kFreeTalk, kGrammar };

int PluginInit(const KwoConfigMap* init_config);
int PluginRelease();
int PluginLoadGrammar(EngineKind kind, const KwoConfigMap* config, const char* grammar,
                      uint32_t* grammar_id);
int PluginUnloadGrammar(EngineKind kind, uint32_t grammar_id);
int PluginSaveGrammar(EngineKind kind, uint32_t grammar_id, const char* file_name);
int PluginStartSession(EngineKind kind, const KwoConfigMap* config, void** engine);
int PluginRecog(void* engine, const void* voice, uint32_t length, const KwoConfigMap* config,
                const char* grammar, AsrRecogResult* result);
int PluginFreeRecogResult(AsrRecogResult* result);
int PluginStopSession(void** engine);
int PluginTaskCancel(void* engine);
int PluginConfirmResult(void* engine, const AsrConfirmInfo* info);

}  // namespace local_engine
