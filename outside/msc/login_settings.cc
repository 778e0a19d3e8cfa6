/*
 * Turns MSPLogin's parameter text into LoginSettings. The model root starts at the recognizer's
 * default, and a key in the text overrides it.
 */
#include "outside/msc/login_settings.h"

#include "outside/msc/parameter_list.h"
#include "outside/speech_recognizer/english_model.h"

namespace msc {

bool ParseLoginSettings(std::string_view text, LoginSettings* out, std::string* error) {
    ParameterList list;
    if (!ParseParameterList(text, &list, error)) return false;
    LoginSettings settings;
    settings.model_root = speech::kDefaultModelRoot;
    if (auto appid = list.find("appid"); appid != list.end()) settings.appid = appid->second;
    // An appid written with an empty value is refused just like a missing one.
    if (settings.appid.empty()) {
        *error = "the login names no appid";
        return false;
    }
    if (auto work_dir = list.find("work_dir"); work_dir != list.end()) settings.work_dir = work_dir->second;
    if (auto root = list.find("model_root"); root != list.end()) {
        // An explicit empty model_root is refused instead of falling back to the default.
        if (root->second.empty()) {
            *error = "model_root is empty";
            return false;
        }
        settings.model_root = root->second;
    }
    *out = std::move(settings);
    return true;
}

}  // namespace msc
