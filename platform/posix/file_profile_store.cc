#include "platform/posix/file_profile_store.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <glog/logging.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ini_document.h"
#include "platform/text_codec.h"

namespace parlomo {
namespace {

// Writes of this process are serialized so that two threads changing different keys of
// one file cannot lose each other's change between read and rename.
std::mutex& WriteMutex() {
    static std::mutex mutex;
    return mutex;
}

// The file's bytes; std::nullopt with `error` set when it exists but cannot be read, and
// an empty text when it does not exist (`missing` set).
std::optional<std::string> ReadWhole(const std::string& path, bool* missing, int* error) {
    *missing = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        if (errno == ENOENT || errno == ENOTDIR) {
            *missing = true;
            return std::string();
        }
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            *error = errno;
            close(fd);
            return std::nullopt;
        }
    }
    close(fd);
    return bytes;
}

std::optional<IniDocument> Load(const std::string& file) {
    bool missing;
    int error = 0;
    auto bytes = ReadWhole(file, &missing, &error);
    if (!bytes) {
        LOG(WARNING) << DescribeError("can't read settings file " + file, error);
        return std::nullopt;
    }
    if (missing) return std::nullopt;
    return IniDocument::Parse(*bytes);
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string RandomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix.push_back(kChars[generator() % (sizeof kChars - 1)]);
    return suffix;
}

// Replaces `target` with `bytes` so that a reader (or a crash) sees the old file or the
// new one, never a mix. The new content is written to a file without a name (O_TMPFILE)
// where the file system allows it, so that a process killed mid-write leaves nothing
// behind; it gets a hidden name in the same folder only for the instant before rename.
SysStatus ReplaceFile(const std::string& target, const std::string& bytes, mode_t mode) {
    auto slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temp_name;
    bool named = false;
    int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) {
        // No O_TMPFILE here: fall back to a named temporary file.
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            temp_name = dir + "/." + base + "." + RandomSuffix() + ".tmp";
            fd = open(temp_name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) return SysStatus::Failed(DescribeError("can't create a file in " + dir, errno), errno);
        named = true;
    }
    auto fail = [&](const std::string& what) {
        int error = errno;
        if (fd >= 0) close(fd);
        if (named) unlink(temp_name.c_str());
        return SysStatus::Failed(DescribeError(what + " " + target, error), error);
    };

    // The mode given to open() was cut by the umask; an existing file keeps its own.
    if (fchmod(fd, mode) != 0) return fail("can't set the mode for");
    if (!WriteAll(fd, bytes)) return fail("can't write");
    if (fsync(fd) != 0) return fail("can't flush");
    if (!named) {
        std::string fd_path = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 16 && !named; ++attempt) {
            temp_name = dir + "/." + base + "." + RandomSuffix() + ".tmp";
            if (linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, temp_name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                named = true;
            else if (errno != EEXIST)
                return fail("can't name the new file for");
        }
        if (!named) return fail("can't name the new file for");
    }
    int close_result = close(fd);
    fd = -1;
    if (close_result != 0) return fail("can't close the new file for");
    if (rename(temp_name.c_str(), target.c_str()) != 0) return fail("can't replace");

    // The rename itself must reach the disk for the new file to survive a power loss.
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        if (fsync(dir_fd) != 0) PLOG(WARNING) << "can't flush folder " << dir;
        close(dir_fd);
    }
    return SysStatus::Ok();
}

// The file a write must replace: a symbolic link is followed, so that the link stays and
// the file it points to gets the new content.
std::string ResolveTarget(const std::string& file) {
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(file.c_str(), nullptr)) {
            std::string resolved = real;
            free(real);
            return resolved;
        }
    }
    return file;
}

}  // namespace

std::optional<IniDocument> FileProfileStore::LoadDocument(const std::string& file) const { return Load(file); }

std::unique_ptr<ProfileStore> MakeProfileStore() { return std::make_unique<FileProfileStore>(); }

SysStatus FileProfileStore::Write(const std::string& file, std::u16string_view section,
                                  std::optional<std::u16string_view> key,
                                  std::optional<std::u16string_view> value) {
    auto refuse = [&](SysStatus status) {
        LOG(WARNING) << "settings not written to " << file << " [" << Utf16ToUtf8(section) << "] "
                     << (key ? Utf16ToUtf8(*key) : std::string("(whole section)")) << ": "
                     << status.message;
        return status;
    };
    if (std::string why = IniDocument::ValidateWrite(section, key, value); !why.empty())
        return refuse(SysStatus::Failed(why, EINVAL));

    std::lock_guard lock(WriteMutex());
    const std::string target = ResolveTarget(file);
    bool missing;
    int error = 0;
    auto bytes = ReadWhole(target, &missing, &error);
    // A file that exists but cannot be read is never overwritten: it would lose every
    // other setting in it.
    if (!bytes) return refuse(SysStatus::Failed(DescribeError("can't read " + target, error), error));

    const bool deleting = !key || !value;
    if (missing && deleting) return SysStatus::Ok();

    IniDocument doc = IniDocument::Parse(*bytes);
    bool changed = doc.Apply(section, key, value);
    if (!changed && !missing) return SysStatus::Ok();

    mode_t mode = 0644;
    struct stat st;
    if (!missing && stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    SysStatus status = ReplaceFile(target, doc.Serialize(), mode);
    return status ? status : refuse(status);
}

}  // namespace parlomo
