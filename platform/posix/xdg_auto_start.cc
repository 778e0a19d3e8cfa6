/*
 * Writes, removes and checks the desktop entry that starts a program when the user logs on to an
 * XDG desktop. Every value bound for the entry first passes UnfitForEntry. DesktopExecArgument
 * quotes and escapes one Exec argument, and DesktopEntryText joins them into the whole entry.
 * XdgAutoStart::Register builds that text before it makes any folder, so a refused entry leaves
 * the disk untouched. The folder is looked up afresh on each call, and Register and Remove log
 * each failure and return false.
 */
#include "platform/posix/xdg_auto_start.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <glog/logging.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/replace_file.h"
#include "platform/program_paths.h"
#include "platform/sys_status.h"
#include "platform/text_codec.h"

namespace parlomo {
namespace {

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReservedInExec = " \t\n\"'\\><~|&;$*?#()`";
// Characters that need a backslash inside the quotes.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

// Bytes 0x00–0x1f and 0x7f; bytes of 0x80 and above are left to the UTF-8 check.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Why a value cannot go into an entry (the file is UTF-8 text, one value per line), or "".
std::string UnfitForEntry(std::string_view value) {
    for (char c : value)
        if (IsControl(c)) return "it holds a control character";
    ConversionIssues issues;
    // The converted text is thrown away; the conversion runs only to learn whether the bytes are
    // valid UTF-8.
    Utf8ToUtf16(value, &issues);
    if (issues.invalid_input) return "it is not UTF-8 text";
    return {};
}

// The string-value escape, the last step of writing any value.
std::string EscapeStringValue(std::string_view value) {
    // Only '\' is doubled here, because line breaks and other control characters have already been
    // refused.
    std::string out;
    for (char c : value) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The folder, and every missing folder above it, made private to the user as the base
// directory rules ask of created folders.
SysStatus MakeFolders(const std::string& folder) {
    // The search starts at index 1 so that the leading '/' of an absolute path does not yield an
    // empty part. "/home/u/.config/autostart" makes "/home", "/home/u", "/home/u/.config" and then
    // the whole path.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // Existing folders count as made and keep their own mode.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return SysStatus::Failed(DescribeError("can't create folder " + part, errno), errno);
        if (slash == std::string::npos) return SysStatus::Ok();
    }
}

}  // namespace

std::string XdgAutoStartFolder() {
    // An empty or relative XDG_CONFIG_HOME falls through to the home folder.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/autostart";
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    return home + "/.config/autostart";
}

std::optional<std::string> DesktopExecArgument(std::string_view argument) {
    if (!UnfitForEntry(argument).empty()) return std::nullopt;
    // An empty argument is quoted too, so that it stays one argument as "".
    const bool quoted = argument.empty() || argument.find_first_of(kReservedInExec) != std::string_view::npos;
    std::string exec;
    if (quoted) exec += '"';
    for (char c : argument) {
        // For example, x$y becomes "x\$y" here and then "x\\$y" once EscapeStringValue has run.
        if (quoted && kEscapedInQuotes.find(c) != std::string_view::npos) exec += '\\';
        // A lone '%' would start a field code.
        if (c == '%') exec += '%';
        exec += c;
    }
    if (quoted) exec += '"';
    return EscapeStringValue(exec);
}

std::optional<std::string> DesktopEntryText(std::string_view display_name, std::string_view program,
                                            const std::vector<std::string>& arguments, std::string* why) {
    // Stores the reason when the caller asked for it and yields nullopt, so each check can return
    // through it.
    auto refuse = [why](const std::string& reason) {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (std::string unfit = UnfitForEntry(display_name); !unfit.empty())
        return refuse("the name \"" + std::string(display_name) + "\" cannot be written in a desktop entry: " + unfit);
    // Only an absolute path is accepted, so the entry never depends on the folder or PATH of the
    // session that starts it.
    if (program.empty() || program.front() != '/')
        return refuse("the program's path \"" + std::string(program) + "\" is not a full path");
    // The desktop entry rules allow no '=' in the program's name or path, quoted or not.
    if (program.find('=') != std::string_view::npos)
        return refuse("the program's path \"" + std::string(program) + "\" holds '=', which a desktop entry cannot run");
    std::optional<std::string> exec = DesktopExecArgument(program);
    // The path passed the '=' check but can still hold a control character or bytes that are not
    // UTF-8; the reason is computed again for the message.
    if (!exec) return refuse("the program's path cannot be written in a desktop entry: " + UnfitForEntry(program));
    for (const std::string& argument : arguments) {
        std::optional<std::string> written = DesktopExecArgument(argument);
        if (!written)
            return refuse("the argument \"" + argument + "\" cannot be written in a desktop entry: " +
                          UnfitForEntry(argument));
        *exec += ' ' + *written;
    }
    // The Exec line is the quoted program followed by each argument after one space.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + EscapeStringValue(display_name) + "\n"
           "Exec=" + *exec + "\n"
           "Terminal=false\n";
}

XdgAutoStart::XdgAutoStart(std::string id, std::string display_name)
    : id_(std::move(id)), display_name_(std::move(display_name)) {}

std::string XdgAutoStart::EntryPath() const {
    const std::string folder = XdgAutoStartFolder();
    // Shares the folder rule with Register, so the entry that is checked or removed is the one
    // that would be written.
    return folder.empty() ? std::string() : folder + "/" + id_ + ".desktop";
}

bool XdgAutoStart::Register(const std::string& program, const std::vector<std::string>& arguments) {
    const std::string folder = XdgAutoStartFolder();
    if (folder.empty()) {
        LOG(ERROR) << "auto-start entry not written: no home folder and no XDG_CONFIG_HOME to put it in";
        return false;
    }
    std::string why;
    // The text is built, and may be refused, before any folder is created.
    std::optional<std::string> text = DesktopEntryText(display_name_, program, arguments, &why);
    if (!text) {
        LOG(ERROR) << "auto-start entry not written: " << why;
        return false;
    }
    const std::string path = folder + "/" + id_ + ".desktop";
    // The file is written only when every folder above it exists or could be made; the first
    // failure's message is logged.
    SysStatus written = MakeFolders(folder);
    // Readable by all, as the session's other entries are: it holds nothing private.
    if (written) written = ReplaceFile(path, *text, 0644);
    if (!written) {
        LOG(ERROR) << "auto-start entry " << path << " not written: " << written.message;
        return false;
    }
    LOG(INFO) << "auto-start entry " << path << " written for " << program;
    return true;
}

bool XdgAutoStart::Remove() {
    const std::string path = EntryPath();
    if (path.empty()) {
        LOG(ERROR) << "auto-start entry not removed: no home folder and no XDG_CONFIG_HOME to look in";
        return false;
    }
    // unlink() also fails on a folder of that name, which falls through to the error log.
    if (unlink(path.c_str()) == 0) {
        LOG(INFO) << "auto-start entry " << path << " removed";
        return true;
    }
    // Nothing there (nor the folders above it): nothing will start at log-on either.
    if (errno == ENOENT) return true;
    LOG(ERROR) << DescribeError("auto-start entry not removed: can't delete " + path, errno);
    return false;
}

bool XdgAutoStart::IsRegistered() const {
    const std::string path = EntryPath();
    if (path.empty()) {
        LOG(WARNING) << "auto-start entry unknown: no home folder and no XDG_CONFIG_HOME to look in";
        return false;
    }
    // A missing entry is the plain "not registered" answer and is not logged.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) LOG(WARNING) << DescribeError("auto-start entry unreadable: can't open " + path, errno);
        return false;
    }
    // Opening alone would take a folder of that name for an entry.
    char byte;
    ssize_t n;
    do {
        // An empty file reads 0 bytes and still counts as registered; only a read error, such as
        // on a folder, gives false.
        n = read(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    // errno is saved before close() can change it.
    int error = errno;
    close(fd);
    if (n < 0) {
        LOG(WARNING) << DescribeError("auto-start entry unreadable: can't read " + path, error);
        return false;
    }
    return true;
}

std::unique_ptr<AutoStartEntry> MakeAutoStartEntry(const std::string& id, const std::string& display_name) {
    // The XDG entry is the AutoStartEntry on this system.
    return std::make_unique<XdgAutoStart>(id, display_name);
}

}  // namespace parlomo
