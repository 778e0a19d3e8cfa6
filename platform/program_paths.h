#pragma once
// Where the running program lives, and where its settings and log go.
//
// The program folder is the folder of the running executable (/proc/self/exe), ending
// in '/'. The environment variable PARLOMO_PROGRAM_DIR, when set and not empty, replaces
// it (a '/' is added when missing): tests and demos run the real program against a
// private folder of settings and helper scripts that way.
//
// A program folder this process may write to (a build, a portable copy) keeps custom.ini
// beside the program. A system-wide install's folder is not writable for its users, so
// there the settings are the user's own $XDG_CONFIG_HOME/parlomo/custom.ini, first made as
// a copy of the installed custom.ini so that the keys the installer provisioned (channel,
// appkey, SN, mainver) carry over. "Writable" is the kernel's answer for the effective
// user (access with W_OK): a read-only mount counts as not writable, and so does a folder
// whose permissions keep the user out; root may write to any folder of a writable mount.
// Everything is computed afresh on every call; nothing is cached.
#include <string>

#include "platform/sys_status.h"

namespace parlomo {

inline constexpr char kProgramDirVariable[] = "PARLOMO_PROGRAM_DIR";
inline constexpr char kSettingsFileName[] = "custom.ini";
// The name of the program's folders under the user's XDG base folders.
inline constexpr char kUserFolderName[] = "parlomo";

// The program folder with a trailing '/'. Empty only when the executable's path cannot
// be read (no /proc and no override); the cause is logged then.
std::string ProgramFolder();

// Full path of the running executable ("" when it cannot be read; logged).
std::string ProgramPath();

// Whether this process may create files in ProgramFolder() (false when that is unknown).
bool ProgramFolderWritable();

// The settings file. A writable program folder: ProgramFolder() + "custom.ini". Otherwise
// UserConfigFolder() + "custom.ini"; the folder is created when missing, and a missing file
// is made as a copy of the program folder's custom.ini when there is one (never replacing
// a file that exists, even one another process makes at the same moment). A folder or copy
// that cannot be made is logged with its cause and the path is returned all the same: the
// profile store then reads defaults and reports its own failures to write. "" only when
// the program folder is not writable and no user folder is known either.
std::string SettingsPath();

// $XDG_CONFIG_HOME/parlomo/ ($XDG_CONFIG_HOME counts only when absolute, as the base
// folder rules say), else ~/.config/parlomo/; "" when neither is known. Not created here.
std::string UserConfigFolder();

// $XDG_STATE_HOME/parlomo/ (only when absolute), else ~/.local/state/parlomo/; "" when
// neither is known. Not created here.
std::string UserStateFolder();

// The user's home folder ($HOME, else the password database's entry); "" when unknown.
std::string HomeFolder();

// Creates `folder` and any missing parents with `mode` (existing ones are left as they
// are). Fails with the folder that could not be made and the system's error.
SysStatus MakeFolders(const std::string& folder, unsigned mode);

// A folder for what only the current user may read (logs, databases, downloads): creates
// `folder` and its missing parents 0700, then makes sure the folder itself is a folder
// owned by the effective user and narrows it to 0700 when it is wider (a folder an older
// version made 0755). Fails, changing nothing, when it belongs to someone else or is not a
// folder: such a folder is not ours to write private files into.
SysStatus MakePrivateFolder(const std::string& folder);

}  // namespace parlomo
