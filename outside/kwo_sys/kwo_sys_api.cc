// The exported functions of kwo_sys over one process-wide state: the library is the
// process's SDK system context by contract.
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>

#include "outside/kwo_sys/device_identity.h"
#include "outside/kwo_sys/interned_text.h"
#include "outside/kwo_sys/log_sink.h"
#include "outside/kwo_sys/record_files.h"
#include "outside/kwo_sys/sys_settings.h"
#include "sdk/include/kwo_sys.h"

namespace {

constexpr const char* kSdkVersion = "1.0.0";

// All mutable state of kwo_sys sits behind one mutex. `inited`, `settings`, the two key pointers
// and `records` are read and written only while `mutex` is held, while `log` has its own lock and
// an atomic level, so KWO_LOG never takes this one.
struct SysState {
    std::mutex mutex;
    bool inited = false;
    kwo_sys::SysSettings settings;
    // The keys as KWO_GetDefaultAppKey and KWO_GetDeveloperKeyByAppKey hand them out: interned,
    // so that a caller's pointer survives the next kwo_release and kwo_init.
    const char* app_key = "";
    const char* developer_key = "";
    kwo_sys::LogSink log;
    kwo_sys::RecordFiles records;
};

// Allocated on first use and never deleted, so no destructor runs at exit; the function-local
// static also makes that first construction thread-safe.
SysState& State() {
    // Never destroyed: KWO_LOG may still run from other libraries' static destructors.
    static SysState* state = new SysState;
    return *state;
}

// Uses malloc storage because callers release these copies with std::free through
// kwo_free_capability_list and KwoFreeCommonHeaderInfo. Returns null when allocation fails, and
// each caller checks for it.
char* CopyText(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string NowText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Appends one line to a record file in authpath; 0 or the reason it could not.
int AppendRecord(const char* file_name, const std::string& line) {
    SysState& state = State();
    // RecordFiles is not thread-safe, so appends from different sessions are serialised by the
    // state lock, which also keeps auth_path stable while the path is composed.
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.inited) return KWO_ERR_SYS_NOT_INIT;
    return state.records.Append(state.settings.auth_path, file_name, line) ? KWO_SUCCESS
                                                                           : KWO_ERR_INVALID_ARG;
}

// Record fields are separated by tabs; keep the caller's text on one field.
std::string OneField(const char* text) {
    // A null text becomes an empty field, and "a<tab>b<newline>c" becomes "a b c", so one call
    // always yields one line with a fixed number of fields.
    std::string field = text != nullptr ? text : "";
    for (char& c : field) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return field;
}

}  // namespace

// Everything that can fail is done on local values first, so a refused call leaves kwo_sys
// uninitialised. Settings, keys and `inited` are committed together only after the keys are
// interned and the log is open.
int kwo_init(const char* config) {
    SysState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.inited) return KWO_ERR_SYS_ALREADY_INIT;
    kwo_sys::SysSettings settings;
    if (!kwo_sys::ReadSysSettings(config, &settings)) return KWO_ERR_CONFIG_INVALID;
    const char* app_key = nullptr;
    const char* developer_key = nullptr;
    try {
        app_key = kwo_sys::InternText(settings.app_key);
        developer_key = kwo_sys::InternText(settings.developer_key);
    } catch (const std::bad_alloc&) {
        return KWO_ERR_NO_MEMORY;
    }
    // An empty logfilepath means no log file. Otherwise the value is the folder and kwo_sdk.log is
    // the file inside it; a missing folder or an unopenable file fails the whole init.
    if (!settings.log_file_path.empty() &&
        !state.log.Open(settings.log_file_path, settings.log_file_size, settings.log_level)) {
        return KWO_ERR_SYS_LOG_FILE;
    }
    state.settings = std::move(settings);
    state.app_key = app_key;
    state.developer_key = developer_key;
    state.inited = true;
    return KWO_SUCCESS;
}

// Closes the log and record files but leaves `settings` and the interned keys in place. With
// `inited` false, every accessor returns its not-initialised default, and key pointers a caller
// already holds stay readable.
int kwo_release(void) {
    SysState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.inited) return KWO_ERR_SYS_NOT_INIT;
    state.log.Close();
    state.records.Close();
    state.inited = false;
    return KWO_SUCCESS;
}

int kwo_get_capability_list(const char* type, KwoCapabilityList* list) {
    if (type == nullptr || list == nullptr) return KWO_ERR_INVALID_ARG;
    // Emptied before the state checks, so after a not-initialised or out-of-memory return the
    // caller can still free the list harmlessly.
    list->items = nullptr;
    list->count = 0;
    SysState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.inited) return KWO_ERR_SYS_NOT_INIT;
    // Matches on the first dotted segment. For type "asr" the prefix is "asr.", which takes
    // "asr.local.freetalk" but neither "asrx.local" nor a bare "asr".
    std::string prefix = std::string(type) + ".";
    size_t matching = 0;
    for (const std::string& key : state.settings.capability_keys) {
        if (key.compare(0, prefix.size(), prefix) == 0) ++matching;
    }
    // Two passes, counting then copying, so one calloc of exactly `matching` items is enough. No
    // match returns success with a null, zero-length list.
    if (matching == 0) return KWO_SUCCESS;
    auto* items = static_cast<KwoCapabilityItem*>(std::calloc(matching, sizeof(KwoCapabilityItem)));
    if (items == nullptr) return KWO_ERR_NO_MEMORY;
    unsigned int filled = 0;
    for (const std::string& key : state.settings.capability_keys) {
        if (key.compare(0, prefix.size(), prefix) != 0) continue;
        items[filled].capkey = CopyText(key);
        // On a failed copy, the items filled so far are handed to the free function, which frees
        // each capkey and the array and then empties the list again.
        if (items[filled].capkey == nullptr) {
            list->items = items;
            list->count = filled;
            kwo_free_capability_list(list);
            return KWO_ERR_NO_MEMORY;
        }
        ++filled;
    }
    list->items = items;
    list->count = filled;
    return KWO_SUCCESS;
}

int kwo_free_capability_list(KwoCapabilityList* list) {
    if (list == nullptr) return KWO_SUCCESS;
    for (unsigned int i = 0; list->items != nullptr && i < list->count; ++i) {
        std::free(list->items[i].capkey);
    }
    std::free(list->items);
    list->items = nullptr;
    list->count = 0;
    return KWO_SUCCESS;
}

int KWO_IsInited(void) {
    SysState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.inited ? 1 : 0;
}

int KWO_SDKLogIn(int module) {
    KWO_LOG(3, "[%s][%s] module %d logged in", "kwo_sys", "KWO_SDKLogIn", module);
    return KWO_SUCCESS;
}

int KWO_SDKLogOut(int module) {
    KWO_LOG(3, "[%s][%s] module %d logged out", "kwo_sys", "KWO_SDKLogOut", module);
    return KWO_SUCCESS;
}

int KWO_GetMaxSessionCount(void) {
    SysState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.inited ? state.settings.max_session_count : 0;
}

const char* KWO_GetDefaultAppKey(void) {
    SysState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.inited ? state.app_key : "";
}

const char* KWO_GetDeveloperKeyByAppKey(const char* appkey) {
    SysState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Compares the caller's text with the configured app key by content, so both the pointer from
    // KWO_GetDefaultAppKey and a caller's own copy match. Any other key, or a call made while not
    // initialised, gets an empty string.
    if (!state.inited || appkey == nullptr || state.settings.app_key != appkey) return "";
    return state.developer_key;
}

// The same configured URL is returned for every appkey and capkey, which are only checked for
// null. The buffer must hold the URL and its NUL: the 22-character URL in the tests needs a
// buffer_size of at least 23, and a shorter buffer gets the same code as having no URL.
int KWO_ApplyServiceUrlSynch(const char* appkey, const char* capkey, char* buffer,
                             int buffer_size) {
    if (appkey == nullptr || capkey == nullptr || buffer == nullptr || buffer_size <= 0) {
        return KWO_ERR_INVALID_ARG;
    }
    SysState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.inited) return KWO_ERR_SYS_NOT_INIT;
    const std::string& url = state.settings.cloud_url;
    if (url.empty() || url.size() + 1 > static_cast<size_t>(buffer_size)) {
        return KWO_ERR_SYS_NO_SERVICE_URL;
    }
    std::memcpy(buffer, url.c_str(), url.size() + 1);
    return KWO_SUCCESS;
}

int KWO_GetCommonHeaderInfo(KwoCommonHeaderInfo* info) {
    if (info == nullptr) return KWO_ERR_INVALID_ARG;
    // auth_path is copied out and the lock released before the device identity is computed,
    // because that step may create a file in auth_path. When not initialised, the copy is whatever
    // the settings last held.
    std::string auth_path;
    {
        SysState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        auth_path = state.settings.auth_path;
    }
    std::string device = kwo_sys::StableDeviceId(auth_path);
    info->terminal_id = CopyText("linux-x86_64");
    info->environment_id = CopyText("linux");
    info->device_id = CopyText(device);
    info->user_id = CopyText(device);
    info->sdk_version = CopyText(kSdkVersion);
    info->device_id_type = 1;
    if (!info->terminal_id || !info->environment_id || !info->device_id || !info->user_id ||
        !info->sdk_version) {
        KwoFreeCommonHeaderInfo(info);
        return KWO_ERR_NO_MEMORY;
    }
    return KWO_SUCCESS;
}

void KwoFreeCommonHeaderInfo(KwoCommonHeaderInfo* info) {
    if (info == nullptr) return;
    std::free(info->terminal_id);
    std::free(info->environment_id);
    std::free(info->device_id);
    std::free(info->user_id);
    std::free(info->sdk_version);
    *info = KwoCommonHeaderInfo{};
}

int KWO_IsSmartSpace(void) {
    SysState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.inited && state.settings.smart_space ? 1 : 0;
}

int KWO_GetLocation(double* latitude, double* longitude) {
    if (latitude != nullptr) *latitude = 0.0;
    if (longitude != nullptr) *longitude = 0.0;
    return KWO_SUCCESS;
}

int kwo_append_user_his_item(const char* capkey, const char* appkey, int session_id,
                             const char* config, const void* voice, unsigned int voice_length) {
    (void)voice;
    // The audio itself is never written, only its length. Each line holds the time, capkey,
    // appkey, session id, config and voice_length, separated by tabs.
    std::string line = NowText() + "\t" + OneField(capkey) + "\t" + OneField(appkey) + "\t" +
                       std::to_string(session_id) + "\t" + OneField(config) + "\t" +
                       std::to_string(voice_length);
    return AppendRecord("kwo_user_his.txt", line);
}

int kwo_append_accesstime_item(const KwoAccessTimeItem* item) {
    if (item == nullptr) return KWO_ERR_INVALID_ARG;
    std::string line = NowText() + "\t" + OneField(item->url) + "\t" +
                       std::to_string(item->start_ms) + "\t" + std::to_string(item->connect_ms) +
                       "\t" + std::to_string(item->total_ms) + "\t" +
                       std::to_string(item->bytes_sent) + "\t" +
                       std::to_string(item->bytes_received) + "\t" +
                       std::to_string(item->result);
    return AppendRecord("kwo_accesstime.txt", line);
}

void KWO_LOG(int level, const char* format, ...) {
    if (format == nullptr) return;
    SysState& state = State();
    // The level is checked without the state lock and without requiring init. While no log file is
    // open the sink's level is zero, so only levels of zero or below pass, and Write then finds no
    // file and writes nothing.
    if (!state.log.Wants(level)) return;
    va_list args;
    va_start(args, format);
    state.log.Write(level, format, args);
    va_end(args);
}
