#pragma once
// The settings the gallery's windows are drawn with: English as the recognition language,
// Spanish as the translation target, a version and an installation key for the menu's tip,
// and a few of the user's own commands, one of them Chinese.
#include <string>

#include "platform/sys_status.h"

namespace parlomo {

class ProfileStore;

// Writes them into `settings_path` through `profile`. Stops at the first write that fails
// and returns its cause.
SysStatus WriteGallerySettings(ProfileStore& profile, const std::string& settings_path);

// The sentence the status line shows, as if it had just been dictated.
inline constexpr char16_t kGallerySentence[] = u"Please send the report to Anna before Friday";

}  // namespace parlomo
