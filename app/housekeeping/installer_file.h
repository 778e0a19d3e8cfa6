#pragma once
// The downloaded installer from the moment it is checked until it runs: opened once,
// without following a link, read and checked from that open file, and started from that
// same open file, so that no one can swap the file between the check and the start.
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/sys_status.h"

namespace parlomo {

// An open file that closes itself.
class OpenFile {
public:
    OpenFile() = default;
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile();
    OpenFile(OpenFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// Opens the installer at `path` for reading: a regular file of this user that no one else
// may write and with no other name (a hard link elsewhere could be changed under us). Fails
// for a link, or for anything larger than `max_bytes`.
SysStatus OpenInstaller(const std::string& path, off_t max_bytes, OpenFile* file);

// The whole content of the open file.
SysStatus ReadInstaller(const OpenFile& file, std::string* content);

// Whether root may start a program kept in `folder`: the folder and every folder above it
// belong to root, and no other user can write to them (a folder above may be writable by
// all only when its sticky bit keeps others from moving what they do not own).
SysStatus FolderSafeForRoot(const std::string& folder);

// Makes the open file executable for its owner and starts it with `args` (`args[0]` is the
// name the program is given) in a session of its own, never as our child. Returns once it
// runs, or with the reason it could not start.
SysStatus StartOpenFile(const OpenFile& file, const std::vector<std::string>& args);

}  // namespace parlomo
