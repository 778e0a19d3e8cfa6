#include "platform/posix/file_profile_store.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <glog/logging.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ini_document.h"
#include "platform/posix/replace_file.h"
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
