#pragma once
// What each request to the cloud service carries besides its body: the common header lines,
// the signed date and the task configuration.
#include <ctime>
#include <string>
#include <vector>

#include "sdk/common/config_map.h"

namespace kwo {

// 32 lower-case hexadecimal digits of the MD5 of `text`.
std::string Md5Hex(const std::string& text);

// "YYYY-MM-DD hh:mm:ss" of `when` in local time.
std::string RequestDateText(std::time_t when);

// The system's values behind the common header lines of one app key.
struct CommonHeaderValues {
    std::string appkey;
    std::string device;  // device-id type, ":", device id
    std::string sdk_version;
    std::string terminal_id;
    std::string environment_id;
    std::string user_id;
    std::string developer_key;
    bool smart_space = false;
};

// Reads them from the system library (KWO_GetCommonHeaderInfo and its neighbours); 2 when
// they cannot be had, else 0.
int ReadCommonHeaderValues(const std::string& appkey, CommonHeaderValues* values);

// "x-name:value" lines in the order the service expects: the app key, device, SDK version,
// terminal, environment, user, call type, date and the session key signing the date with the
// app key's developer key. `call_type` is the session's calltype (confirmations pass 0).
void AppendCommonHeaderLines(const CommonHeaderValues& values, int call_type, std::time_t when,
                             std::vector<std::string>* lines);

// The common header lines of one utterance's pieces, as AppendCommonHeaderLines gives them:
// only the date and its signature change, and pieces go several a second, so the lines are
// built again only when the second changes.
class CommonHeaderLinesCache {
public:
    void Reset(const CommonHeaderValues& values, int call_type);
    const std::vector<std::string>& Lines(std::time_t when);

private:
    CommonHeaderValues values_;
    int call_type_ = 0;
    std::time_t when_ = 0;
    std::vector<std::string> lines_;  // of when_; empty until the first call
};

// Both of the above for one request: 2 when the system's values cannot be had, else 0.
int CommonHeaderLines(const std::string& appkey, int call_type, std::time_t when,
                      std::vector<std::string>* lines);

// What the task configuration of one request describes beyond the request's map.
struct TaskDescription {
    int recog_mode = 1;       // 0 grammar, 1 free talk, 2 dialog
    int index = -1;           // -1 one-shot; real-time pieces 1, 2, ... negated for the last
    std::string identify;
    std::string audioformat;  // of the audio actually sent
    int grammarlen = -1;      // grammar text sent after the audio; -1 none
    int context_len = -1;     // dialog context sent after the audio; -1 none
};

// The request's map without the engine's own keys and with the description set, as
// "key=value" pairs, then the location when the system knows one.
std::string TaskConfigText(const ConfigMap& request_map, const TaskDescription& task);

// The two halves of TaskConfigText, for requests that share one map: the map without the
// engine's own keys for tasks of `recog_mode`, and the text of such a map with `task` set.
ConfigMap TaskConfigBase(const ConfigMap& request_map, int recog_mode);
std::string TaskConfigTextOfBase(ConfigMap base, const TaskDescription& task);

}  // namespace kwo
