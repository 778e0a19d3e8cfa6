#pragma once
// The user's "start at log-on" entry for a program: something the desktop session reads
// when the user logs on, naming a program to start then.
//
// Every operation looks at the entry afresh (the user, or another copy of the program, may
// change it meanwhile). Failures are logged with their cause and reported as false; nothing
// throws. The operations keep no state, so any thread may use them.
#include <memory>
#include <string>
#include <vector>

namespace parlomo {

class AutoStartEntry {
public:
    virtual ~AutoStartEntry() = default;

    // Makes the session start `program` (a full path, in the narrow encoding file names
    // have) with `arguments` at each log-on, replacing whatever the entry held. True when
    // the entry was written; false, logged, when it cannot be (no place for it, or a path
    // the entry cannot hold).
    virtual bool Register(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Deletes the entry. True when no entry is left, whether there was one or not; false,
    // logged, when its place cannot be reached or changed (no home folder, a file where a
    // folder should be, no permission).
    virtual bool Remove() = 0;
    // True when the entry exists and can be read, whatever program it names.
    virtual bool IsRegistered() const = 0;
};

// The system's entry called `id` (its name among the user's entries), shown to the user
// as `display_name`: an XDG autostart entry (posix/xdg_auto_start.h).
std::unique_ptr<AutoStartEntry> MakeAutoStartEntry(const std::string& id, const std::string& display_name);

}  // namespace parlomo
