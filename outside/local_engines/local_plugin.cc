/*
 * Implements the plug-in calls over one process-wide state guarded by a mutex: the model folder
 * from PluginInit and the grammar texts by id. PluginLoadGrammar reads and test-compiles a JSGF
 * grammar before storing it. PluginStartSession copies the folder and, for the grammar kind, the
 * stored text under the lock, then builds and starts a LocalEngine outside it and hands it out as
 * an opaque pointer. The recognition, cancel and stop calls cast that pointer back and forward to
 * the engine.
 */
#include "outside/local_engines/local_plugin.h"

#include "sdk/common/recog_result_copy.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <string>

#include "outside/local_engines/local_engine.h"
#include "outside/stand_in/private_files.h"
#include "sdk/common/config_map.h"
#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_sys.h"

namespace local_engine {

namespace {

constexpr const char* kTag = "kwo_asr_local";

// Process-wide by nature: the data path given at load time and the loaded grammars.
struct PluginState {
    std::mutex mutex;
    std::string model_folder;
    std::map<uint32_t, std::string> grammars;
    // Ids start at 1 and count up; neither unloading nor releasing resets the counter.
    uint32_t next_grammar = 1;
};

PluginState& State() {
    // Function-local static: built on first use and shared by every session in the process.
    static PluginState state;
    return state;
}

std::string ReadWholeFile(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    *ok = static_cast<bool>(in) || in.eof();
    return text.str();
}

}  // namespace

int PluginInit(const KwoConfigMap* init_config) {
    if (init_config == nullptr) return KWO_ERR_INVALID_ARG;
    QuietSphinxLog();
    PluginState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::string* datapath = kwo::FindConfigValue(*init_config, "datapath");
    // A missing datapath leaves the folder empty, so the model file names resolve relative to the
    // working directory.
    state.model_folder = datapath != nullptr ? *datapath : std::string();
    return KWO_SUCCESS;
}

int PluginRelease() {
    PluginState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Only the grammars are dropped; the model folder and the id counter remain.
    state.grammars.clear();
    return KWO_SUCCESS;
}

int PluginLoadGrammar(EngineKind kind, const KwoConfigMap* config, const char* grammar,
                      uint32_t* grammar_id) {
    if (kind != EngineKind::kGrammar) return KWO_ERR_NOT_SUPPORTED;
    if (config == nullptr || grammar == nullptr || grammar_id == nullptr) {
        return KWO_ERR_INVALID_ARG;
    }
    const std::string* type = kwo::FindConfigValue(*config, "grammartype");
    // A missing grammartype is taken as JSGF.
    if (type != nullptr && *type != "jsgf") return KWO_ERR_NOT_SUPPORTED;
    std::string text = grammar;
    if (kwo::ConfigIsYes(*config, "isfile")) {
        bool ok = false;
        // With isfile, `grammar` is a path, and the stored text is the file's contents.
        text = ReadWholeFile(grammar, &ok);
        if (!ok || text.empty()) {
            KWO_LOG(1, "[%s][%s] open file (%s) failed", kTag, "KwoAsrLoadGrammar", grammar);
            return KWO_ERR_GRAMMAR_FILE;
        }
    }
    // Compiled once here so that a bad grammar fails at load, not at session start.
    std::string model;
    {
        // The folder is copied under the lock so that the compile below runs without holding it.
        std::lock_guard<std::mutex> lock(State().mutex);
        model = State().model_folder;
    }
    SphinxDecoder check;
    std::string error;
    if (!check.Open(model, text, &error)) {
        KWO_LOG(1, "[%s][%s] %s", kTag, "KwoAsrLoadGrammar", error.c_str());
        return KWO_ERR_GRAMMAR_INVALID;
    }
    PluginState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    *grammar_id = state.next_grammar++;
    // The stored value is the grammar text, not a compiled decoder; each session compiles it
    // again.
    state.grammars[*grammar_id] = text;
    return KWO_SUCCESS;
}

int PluginUnloadGrammar(EngineKind kind, uint32_t grammar_id) {
    if (kind != EngineKind::kGrammar) return KWO_ERR_NOT_SUPPORTED;
    PluginState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // erase returns the number of entries removed; 0 means the id was unknown.
    return state.grammars.erase(grammar_id) == 1 ? KWO_SUCCESS : KWO_ERR_INVALID_ARG;
}

int PluginSaveGrammar(EngineKind kind, uint32_t grammar_id, const char* file_name) {
    if (kind != EngineKind::kGrammar) return KWO_ERR_NOT_SUPPORTED;
    if (file_name == nullptr) return KWO_ERR_INVALID_ARG;
    std::string text;
    {
        PluginState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        auto found = state.grammars.find(grammar_id);
        if (found == state.grammars.end()) return KWO_ERR_INVALID_ARG;
        text = found->second;
    }
    // PocketSphinx compiles a grammar when a decoder takes it; what can be kept is its text.
    // The user's own command words: kept for the user alone.
    return standin::WritePrivateFile(file_name, text) ? KWO_SUCCESS : KWO_ERR_GRAMMAR_FILE;
}

int PluginStartSession(EngineKind kind, const KwoConfigMap* config, void** engine) {
    if (config == nullptr || engine == nullptr) return KWO_ERR_INVALID_ARG;
    std::string model;
    std::string grammar;
    {
        PluginState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        model = state.model_folder;
        // resPrefix selects a subfolder of the data path, e.g. datapath /m with resPrefix x gives
        // /m/x.
        if (const std::string* prefix = kwo::FindConfigValue(*config, "resPrefix")) {
            model += "/" + *prefix;
        }
        if (kind == EngineKind::kGrammar) {
            const std::string* id_text = kwo::FindConfigValue(*config, "grammarid");
            int id = 0;
            // The id is checked with count first, so the operator[] below never inserts an empty
            // grammar; the free-talk kind skips this and starts with no grammar.
            if (id_text == nullptr || !kwo::ParseConfigInt(*id_text, &id) ||
                state.grammars.count(static_cast<uint32_t>(id)) == 0) {
                KWO_LOG(1, "[%s][%s] grammarid missing or unknown", kTag, "KwoAsrStartSession");
                return KWO_ERR_CONFIG_INVALID;
            }
            grammar = state.grammars[static_cast<uint32_t>(id)];
        }
    }
    // nothrow new turns an allocation failure into an error code instead of an exception.
    auto* fresh = new (std::nothrow) LocalEngine;
    if (fresh == nullptr) return KWO_ERR_NO_MEMORY;
    int rc = fresh->Start(*config, model, grammar);
    if (rc != 0) {
        // A session that fails to start is freed here, and `*engine` is left unchanged.
        delete fresh;
        return rc;
    }
    *engine = fresh;
    return KWO_SUCCESS;
}

int PluginRecog(void* engine, const void* voice, uint32_t length, const KwoConfigMap* config,
                const char* grammar, AsrRecogResult* result) {
    (void)grammar;  // the session's grammar was fixed at its start
    if (engine == nullptr || config == nullptr || result == nullptr) return KWO_ERR_INVALID_ARG;
    return static_cast<LocalEngine*>(engine)->Recog(voice, length, *config, result);
}

int PluginFreeRecogResult(AsrRecogResult* result) {
    if (result == nullptr) return KWO_ERR_INVALID_ARG;
    kwo::FreeRecogResultItems(result);
    return KWO_SUCCESS;
}

int PluginStopSession(void** engine) {
    if (engine == nullptr || *engine == nullptr) return KWO_ERR_INVALID_ARG;
    // The engine is destroyed and the caller's handle is cleared so it no longer points at freed
    // memory.
    delete static_cast<LocalEngine*>(*engine);
    *engine = nullptr;
    return KWO_SUCCESS;
}

int PluginTaskCancel(void* engine) {
    if (engine == nullptr) return KWO_ERR_INVALID_ARG;
    return static_cast<LocalEngine*>(engine)->Cancel();
}

int PluginConfirmResult(void* engine, const AsrConfirmInfo* info) {
    // A local engine has no one to report to; the text is accepted.
    return engine == nullptr || info == nullptr ? KWO_ERR_INVALID_ARG : KWO_SUCCESS;
}

}  // namespace local_engine
