#pragma once
// Where the running program lives, and the one settings file beside it.
//
// The program folder is the folder of the running executable (/proc/self/exe), ending
// in '/'. The environment variable PARLOMO_PROGRAM_DIR, when set and not empty, replaces
// it (a '/' is added when missing): tests and demos run the real program against a
// private folder of settings and helper scripts that way.
// Both are computed afresh on every call; nothing is cached.
#include <string>

namespace parlomo {

inline constexpr char kProgramDirVariable[] = "PARLOMO_PROGRAM_DIR";
inline constexpr char kSettingsFileName[] = "custom.ini";

// The program folder with a trailing '/'. Empty only when the executable's path cannot
// be read (no /proc and no override); the cause is logged then.
std::string ProgramFolder();

// Full path of the running executable ("" when it cannot be read; logged).
std::string ProgramPath();

// ProgramFolder() + "custom.ini".
std::string SettingsPath();

// The user's home folder ($HOME, else the password database's entry); "" when unknown.
std::string HomeFolder();

}  // namespace parlomo
