#pragma once
// What kwo_init was given, read from its configuration string.
#include <string>
#include <vector>

namespace kwo_sys {

struct SysSettings {
    std::string app_key;
    std::string developer_key;
    std::string cloud_url;
    std::string auth_path = "./";
    std::string log_file_path;  // empty: no log file
    long long log_file_size = 1048576;
    int log_level = 3;
    int max_session_count = 256;
    std::vector<std::string> capability_keys;
    bool smart_space = false;
};

// False when the string does not parse (configuration syntax) or a number is malformed.
bool ReadSysSettings(const char* config, SysSettings* settings);

// Every capability the SDK's engines serve; the list when kwo_init names none.
std::vector<std::string> BuiltInCapabilityKeys();

}  // namespace kwo_sys
