#include "app/tools/gallery_settings.h"

#include "app/recognition/language_setting.h"
#include "app/text/voice_command.h"
#include "platform/profile_store.h"

#include <string_view>

namespace parlomo {
namespace {

constexpr int kEnglishUs = 24;

struct Entry {
    std::u16string_view section, key, value;
};

// The version and the installation key feed the menu's tip; the target index 7 is Spanish.
constexpr Entry kPlainEntries[] = {
    {u"mainver", u"mainver", u"2.1.0"},
    {u"appkey", u"appkey", u"K7Q2M9X4B1"},
    {u"translate", u"target", u"7"},
};

// The user's commands as the custom command window would store them: the word is kept
// in its stored (escaped) form, so the window has to turn the Chinese one back.
constexpr Entry kCommands[] = {
    {u"website", u"music", u"https://music.example"},
    {u"website", u"open .*", u"https://open.example"},
    {u"file", u"计算器", u"/usr/bin/gnome-calculator"},
    {u"Folder", u"notes|memos", u"/home/me/Notes"},
};

}  // namespace

SysStatus WriteGallerySettings(ProfileStore& profile, const std::string& settings_path) {
    // As choosing it in the language menu stores it (the translation source with it).
    if (!WriteLanguageSetting(profile, settings_path, kEnglishUs))
        return SysStatus::Failed("the recognition language could not be stored in " + settings_path);
    SysStatus written;
    for (const Entry& e : kPlainEntries) {
        if (!written) break;
        written = profile.Write(settings_path, e.section, e.key, e.value);
    }
    for (const Entry& e : kCommands) {
        if (!written) break;
        written = profile.Write(settings_path, e.section, StoredCommandWord(e.key), e.value);
    }
    return written;
}

}  // namespace parlomo
