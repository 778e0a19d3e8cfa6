#pragma once
// What MSPLogin's parameter text sets: "appid = 7d31b0e4, work_dir = .". "appid" is required;
// "work_dir" is accepted and unused (the library writes no files); "model_root" names the
// folder holding the recognition model (default: the installed PocketSphinx models). Other
// keys are ignored.
#include <filesystem>
#include <string>
#include <string_view>

namespace msc {

struct LoginSettings {
    std::string appid;
    std::string work_dir;
    std::filesystem::path model_root;
};

// False with the cause in `error` when the text does not parse or names no appid.
bool ParseLoginSettings(std::string_view text, LoginSettings* out, std::string* error);

}  // namespace msc
