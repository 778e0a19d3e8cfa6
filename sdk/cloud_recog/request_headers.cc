/*
 * Builds what a cloud request carries besides its body. The common x- header lines include a
 * local-time date and an MD5 session key over that date and the developer key. The task
 * configuration text is built alongside them. Header values are read once from the system library
 * into CommonHeaderValues. They are then turned into lines, either directly by CommonHeaderLines
 * or through CommonHeaderLinesCache, which rebuilds only when the second changes. The task
 * configuration copies the request map, strips the engine's own keys, sets the per-task fields and
 * appends the location.
 */
#include "sdk/cloud_recog/request_headers.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_sys.h"

namespace kwo {

std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest with EVP_md5 writes the 16-byte digest and stores its length; on failure the
    // empty string is returned and ends up in the session key line.
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each byte gives two digits, high nibble first: 0x3A becomes "3a".
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

std::string RequestDateText(std::time_t when) {
    std::tm local{};
    // localtime_r fills the caller's tm instead of a shared static one, so concurrent requests do
    // not overwrite each other's date.
    localtime_r(&when, &local);
    char text[64];
    // tm_year counts years since 1900 and tm_mon runs 0 to 11, hence the two offsets.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

int ReadCommonHeaderValues(const std::string& appkey, CommonHeaderValues* values) {
    KwoCommonHeaderInfo info{};
    // Any failure from the system library is reported as KWO_ERR_NO_MEMORY.
    if (KWO_GetCommonHeaderInfo(&info) != 0) return KWO_ERR_NO_MEMORY;
    // Null strings from the library become empty rather than being passed to the std::string
    // constructor.
    auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
    values->appkey = appkey;
    values->device = std::to_string(info.device_id_type) + ":" + text(info.device_id);
    values->sdk_version = text(info.sdk_version);
    values->terminal_id = text(info.terminal_id);
    values->environment_id = text(info.environment_id);
    values->user_id = text(info.user_id);
    // The strings were copied above, so freeing info leaves values intact.
    KwoFreeCommonHeaderInfo(&info);
    values->developer_key = text(KWO_GetDeveloperKeyByAppKey(appkey.c_str()));
    values->smart_space = KWO_IsSmartSpace() != 0;
    return KWO_SUCCESS;
}

void AppendCommonHeaderLines(const CommonHeaderValues& values, int call_type, std::time_t when,
                             std::vector<std::string>* lines) {
    // Smart-space devices always send call type 2; otherwise calltype 1 sends 1 and every other
    // value sends 0.
    const char* call = values.smart_space ? "2" : call_type == 1 ? "1" : "0";
    // The date is formatted once, so that x-request-date and the signed session key use the
    // identical text.
    const std::string date = RequestDateText(when);
    lines->push_back("x-app-key:" + values.appkey);
    lines->push_back("x-udid:" + values.device);
    lines->push_back("x-sdk-version:" + values.sdk_version);
    lines->push_back("x-tid:" + values.terminal_id);
    lines->push_back("x-eid:" + values.environment_id);
    lines->push_back("x-userid:" + values.user_id);
    lines->push_back(std::string("x-call-type:") + call);
    lines->push_back("x-request-date:" + date);
    // The session key is the MD5 hex of the date text followed directly by the developer key, with
    // no separator.
    lines->push_back("x-session-key:" + Md5Hex(date + values.developer_key));
}

void CommonHeaderLinesCache::Reset(const CommonHeaderValues& values, int call_type) {
    values_ = values;
    call_type_ = call_type;
    // Emptying lines_ forces the next Lines call to rebuild from the new values.
    lines_.clear();
}

const std::vector<std::string>& CommonHeaderLinesCache::Lines(std::time_t when) {
    // when_ starts at 0, so it is the empty check that makes the first call build; later calls
    // rebuild only when the second differs.
    if (lines_.empty() || when != when_) {
        lines_.clear();
        AppendCommonHeaderLines(values_, call_type_, when, &lines_);
        when_ = when;
    }
    // The returned reference stays valid only until the next Reset, or a Lines call for another
    // second.
    return lines_;
}

int CommonHeaderLines(const std::string& appkey, int call_type, std::time_t when,
                      std::vector<std::string>* lines) {
    CommonHeaderValues values;
    int rc = ReadCommonHeaderValues(appkey, &values);
    if (rc != 0) return rc;
    AppendCommonHeaderLines(values, call_type, when, lines);
    return KWO_SUCCESS;
}

ConfigMap TaskConfigBase(const ConfigMap& request_map, int recog_mode) {
    ConfigMap map = request_map;
    // These keys steer the engine itself and are not sent as task configuration.
    for (const char* key : {"encode", "enclevel", "maxseconds", "isfile", "requesturl", "sessionid"}) {
        map.erase(key);
    }
    // Grammar keys survive only in grammar mode (0).
    if (recog_mode != 0) {
        for (const char* key : {"grammarid", "grammartype", "grammarlen"}) map.erase(key);
    }
    // needcontent and context_len survive only in dialog mode (2).
    if (recog_mode != 2) {
        map.erase("needcontent");
        map.erase("context_len");
    }
    return map;
}

std::string TaskConfigText(const ConfigMap& request_map, const TaskDescription& task) {
    return TaskConfigTextOfBase(TaskConfigBase(request_map, task.recog_mode), task);
}

std::string TaskConfigTextOfBase(ConfigMap map, const TaskDescription& task) {
    // index and identify are always set; the other fields only when the task has a value.
    map["index"] = std::to_string(task.index);
    map["identify"] = task.identify;
    if (!task.audioformat.empty()) map["audioformat"] = task.audioformat;
    // With -1, any grammarlen already in the map is left as it is.
    if (task.grammarlen >= 0) map["grammarlen"] = std::to_string(task.grammarlen);
    if (task.context_len >= 0) map["context_len"] = std::to_string(task.context_len);
    std::string text = RebuildConfig(map);
    double latitude = 0;
    double longitude = 0;
    KWO_GetLocation(&latitude, &longitude);
    // A location of exactly 0,0 counts as unknown and is left out.
    if (latitude != 0 || longitude != 0) {
        char pair[128];
        // The comma is written only after existing pairs; %lf prints six decimals, as in
        // latitude=31.200000.
        std::snprintf(pair, sizeof pair, "%slatitude=%lf,longitude=%lf", text.empty() ? "" : ",",
                      latitude, longitude);
        text += pair;
    }
    return text;
}

}  // namespace kwo
