#pragma once
// The stored recognition language: custom.ini, section "language", key "language", an index
// into the language table (default 0). Choosing a language also makes it the translation
// source (section "translate", key "source").
#include <string>

namespace parlomo {

class ProfileStore;

int ReadLanguageSetting(const ProfileStore& profile, const std::string& settings_path);
// False when either key could not be written (the profile store logs the cause).
bool WriteLanguageSetting(ProfileStore& profile, const std::string& settings_path, int index);

}  // namespace parlomo
