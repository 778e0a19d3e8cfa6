#pragma once
// The log-on start entry of the XDG desktops: the desktop entry "<id>.desktop" in the
// user's autostart folder, $XDG_CONFIG_HOME/autostart. XDG_CONFIG_HOME counts only when it
// is an absolute path (the base directory rules ignore an empty or relative one); ~/.config
// stands in otherwise. Paths are computed afresh on every call.
//
// The entry runs the program directly: Exec holds its full path and the arguments, each
// quoted by the desktop entry rules when it needs to be.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/auto_start_entry.h"

namespace parlomo {

class XdgAutoStart : public AutoStartEntry {
public:
    XdgAutoStart(std::string id, std::string display_name);

    bool Register(const std::string& program, const std::vector<std::string>& arguments) override;
    bool Remove() override;
    bool IsRegistered() const override;

    // The entry's full path; "" when there is no folder for it (no absolute
    // XDG_CONFIG_HOME and no home folder).
    std::string EntryPath() const;

private:
    std::string id_;
    std::string display_name_;
};

// The user's autostart folder, without a trailing '/'; "" when neither an absolute
// XDG_CONFIG_HOME nor a home folder is known.
std::string XdgAutoStartFolder();

// One argument as an Exec line holds it: as it is when it needs no quotes, else in double
// quotes with '"', '`', '$' and '\' escaped; '%' doubled; then escaped as a string value
// ('\' doubled). nullopt when a desktop entry cannot hold it (control characters, text
// that is not UTF-8).
std::optional<std::string> DesktopExecArgument(std::string_view argument);

// The whole entry that starts `program` with `arguments`. nullopt, with the reason in
// `why`, when the entry cannot hold one of them (see above; the program's path must also
// be absolute and free of '=').
std::optional<std::string> DesktopEntryText(std::string_view display_name, std::string_view program,
                                            const std::vector<std::string>& arguments, std::string* why);

}  // namespace parlomo
