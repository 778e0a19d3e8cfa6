/*
 * Opens a file for the effective user only. It opens without truncating and without following a
 * final symlink, then checks on the open descriptor that the file is a regular file owned by
 * geteuid. It narrows the mode to 0600, and only then truncates. Every failure closes the
 * descriptor and leaves errno set to the first cause.
 */
#include "outside/stand_in/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace standin {

std::FILE* OpenPrivateFile(const std::string& path, bool append) {
    // Not truncated at open: a file that turns out not to be ours must be left as it was.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : 0), 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        error = EPERM;
    } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
        error = errno;
    } else if (!append && ftruncate(fd, 0) != 0) {
        error = errno;
    }
    std::FILE* file = error == 0 ? fdopen(fd, append ? "a" : "w") : nullptr;
    if (!file) {
        // When only fdopen failed, its own errno is the cause.
        if (error == 0) error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

bool WritePrivateFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = OpenPrivateFile(path, false);
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which can overwrite errno; on a short write, the write's cause is the
    // one reported.
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) errno = error;
    return written && closed;
}

}  // namespace standin
