// kwo_nlu's exported functions over one process-wide intent table and a session table.
#include "sdk/common/recog_result_copy.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "outside/kwo_nlu/intent_table.h"
#include "sdk/common/config_map.h"
#include "sdk/include/kwo_nlu.h"

namespace {

// Every field is guarded by `mutex`. Only the keys of `sessions` matter. `next_session` is never
// reset, so ids keep rising across release and init.
struct NluState {
    std::mutex mutex;
    bool inited = false;
    std::vector<kwo_nlu::Intent> intents;
    std::map<int, bool> sessions;
    int next_session = 1;
};

NluState& State() {
    static NluState state;
    return state;
}

// malloc copy of a NUL-terminated `text`, so the result goes back with free; null when allocation
// fails.
char* CopyText(const char* text) {
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

}  // namespace

int kwo_nlu_init(const char* config) {
    kwo::ConfigMap map;
    // The config is parsed before taking the lock; a bad config fails even when already
    // initialised.
    if (!kwo::ParseConfig(config, &map)) return KWO_ERR_CONFIG_INVALID;
    NluState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.inited) return KWO_ERR_NLU_ALREADY_INIT;
    std::string path;
    // "intentfile" wins over "datapath"; a datapath gets the file name kwo_nlu_intents.txt joined
    // on.
    if (const std::string* file = kwo::FindConfigValue(map, "intentfile")) {
        path = *file;
    } else if (const std::string* data = kwo::FindConfigValue(map, "datapath")) {
        path = (std::filesystem::path(*data) / "kwo_nlu_intents.txt").string();
    }
    // Without a keyword file there are no intents: every text gets an empty answer.
    state.intents.clear();
    // ReadIntentFile's result is ignored: an unreadable file leaves the just-cleared table empty,
    // and init still succeeds.
    if (!path.empty()) kwo_nlu::ReadIntentFile(path, &state.intents);
    state.inited = true;
    return KWO_SUCCESS;
}

int kwo_nlu_release(void) {
    NluState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.inited) return KWO_ERR_NOT_INIT;
    state.inited = false;
    state.intents.clear();
    // Dropping the sessions makes every outstanding id invalid after release.
    state.sessions.clear();
    return KWO_SUCCESS;
}

int kwo_nlu_session_start(const char* config, int* session_id) {
    if (session_id == nullptr) return KWO_ERR_INVALID_ARG;
    kwo::ConfigMap map;
    if (!kwo::ParseConfig(config, &map)) return KWO_ERR_CONFIG_INVALID;
    NluState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.inited) return KWO_ERR_NOT_INIT;
    *session_id = state.next_session++;
    // Ids start at 1 and are never reused while the process lives.
    state.sessions[*session_id] = true;
    return KWO_SUCCESS;
}

int kwo_nlu_session_stop(int session_id) {
    NluState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Does not check `inited`; after release the table is empty, so any id gives
    // KWO_ERR_SESSION_INVALID.
    return state.sessions.erase(session_id) == 1 ? KWO_SUCCESS : KWO_ERR_SESSION_INVALID;
}

int kwo_nlu_recog(int session_id, const char* text, const char* config, AsrRecogResult* result) {
    (void)config;
    if (text == nullptr || result == nullptr) return KWO_ERR_INVALID_ARG;
    // The result is emptied first, so a caller sees no items on every error path and on no match.
    result->items = nullptr;
    result->count = 0;
    std::string keyword;
    std::string name;
    {
        NluState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.sessions.count(session_id) == 0) return KWO_ERR_SESSION_INVALID;
        const kwo_nlu::Intent* intent = kwo_nlu::MatchIntent(state.intents, text, &keyword);
        if (intent == nullptr) return KWO_SUCCESS;
        // Name and keyword are copied out so that the JSON is built after the lock is released.
        name = intent->name;
    }
    cJSON* root = cJSON_CreateObject();
    cJSON* intention = cJSON_AddObjectToObject(root, "intention");
    cJSON_AddStringToObject(intention, "name", name.c_str());
    cJSON_AddStringToObject(intention, "keyword", keyword.c_str());
    // The item text reads, for example: {"intention":{"name":"light","keyword":"turn
    // on","text":"Turn ON the light"}}.
    cJSON_AddStringToObject(intention, "text", text);
    char* printed = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    if (printed == nullptr) return KWO_ERR_NO_MEMORY;
    auto* items = static_cast<AsrRecogResultItem*>(std::calloc(1, sizeof(AsrRecogResultItem)));
    char* copy = CopyText(printed);
    // The printed text came from cJSON's allocator, so it is freed with cJSON_free once the malloc
    // copy is made.
    cJSON_free(printed);
    if (items == nullptr || copy == nullptr) {
        std::free(items);
        std::free(copy);
        return KWO_ERR_NO_MEMORY;
    }
    // The score is fixed at 100, since a keyword match has no graded confidence.
    items[0].score = 100;
    items[0].text = copy;
    result->items = items;
    result->count = 1;
    return KWO_SUCCESS;
}

int kwo_nlu_free_recog_result(AsrRecogResult* result) {
    if (result == nullptr) return KWO_ERR_INVALID_ARG;
    kwo::FreeRecogResultItems(result);
    return KWO_SUCCESS;
}
