/*
 * Reads and writes the recognition language index in the settings file through the profile store.
 */
#include "app/recognition/language_setting.h"

#include "platform/profile_store.h"
#include "platform/text_codec.h"

namespace parlomo {

int ReadLanguageSetting(const ProfileStore& profile, const std::string& settings_path) {
    return profile.GetInt(settings_path, u"language", u"language", 0);
}

bool WriteLanguageSetting(ProfileStore& profile, const std::string& settings_path, int index) {
    std::u16string value = Utf8ToUtf16(std::to_string(index));
    // Both writes are made before the results are combined, so a failed first write does not skip
    // the second.
    bool language = profile.Write(settings_path, u"language", u"language", value).ok;
    bool source = profile.Write(settings_path, u"translate", u"source", value).ok;
    return language && source;
}

}  // namespace parlomo
