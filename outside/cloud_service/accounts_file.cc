/*
 * Loads the service's table of app keys and developer keys from a private file. ReadAccountsFile
 * opens the path and checks the opened descriptor's type, owner and mode, then reads at most
 * kMaxBytes. It passes the text to ParseAccounts, which builds a fresh Accounts and moves it into
 * the caller's only when every line parses, so a failure leaves *accounts as it was. Messages name
 * the file and the line number, never a line's content.
 */
#include "outside/cloud_service/accounts_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace cloud {
namespace {

// Far more than any list of accounts: a larger file is a mistake, not a list.
constexpr off_t kMaxBytes = 1 << 20;

// Strips spaces, tabs and carriage returns at both ends, so a file with CRLF line ends parses like
// one with LF.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::string Octal(mode_t mode) {
    char text[8];
    // Keeps the permission and special bits only: mode 0100644 prints as "0644".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

bool ParseAccounts(std::string_view text, Accounts* accounts, std::string* error) {
    Accounts read;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // A last line without '\n' is taken whole; a trailing '\n' ends the loop without an extra
        // empty line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank and comment lines are skipped, so the numbers match the file's own
        // lines.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        // The first colon splits the line, and the rest, colons included, is the developer key:
        // "a:b:c" gives app key "a" and developer key "b:c".
        const size_t colon = line.find(':');
        // Never the line itself in the message: it holds a developer key.
        const std::string where = "line " + std::to_string(number);
        // colon == 0 means no app key; colon + 1 == size means no developer key.
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == line.size()) {
            *error = where + " is not APPKEY:DEVELOPERKEY";
            return false;
        }
        // emplace keeps the first entry for a key and reports the repeat through a false .second.
        if (!read.emplace(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))).second) {
            *error = where + " gives the app key " + std::string(line.substr(0, colon)) + " a second time";
            return false;
        }
    }
    *accounts = std::move(read);
    return true;
}

bool ReadAccountsFile(const std::filesystem::path& path, Accounts* accounts, std::string* error) {
    auto fail = [&](const std::string& why) {
        *error = "the accounts file " + path.string() + " " + why;
        return false;
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail("cannot be read: " + std::generic_category().message(errno));
    // Closes the descriptor on every return after a successful open.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    // What was opened is what is checked: no other file can take its place in between.
    struct stat status;
    if (fstat(fd, &status) != 0) return fail("cannot be read: " + std::generic_category().message(errno));
    if (!S_ISREG(status.st_mode)) return fail("is not a regular file");
    if (status.st_uid != geteuid())
        return fail("belongs to user " + std::to_string(status.st_uid) + ", not to user " +
                    std::to_string(geteuid()) + " that this service runs as");
    // Any group or other bit refuses the file, so 0600 and 0400 pass while 0640 fails.
    if ((status.st_mode & 077) != 0)
        return fail("may be read or changed by other users (mode " + Octal(status.st_mode) +
                    "): its developer keys must be the user's only; make it 0600 (chmod 600)");
    if (status.st_size > kMaxBytes) return fail("is over " + std::to_string(kMaxBytes) + " bytes");
    std::string text(static_cast<size_t>(status.st_size), '\0');
    size_t got = 0;
    // Loops because read may return fewer bytes than asked, and retries on EINTR. A 0 means the
    // file shrank since fstat, and the resize below keeps only what was read.
    while (got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("cannot be read: " + std::generic_category().message(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    std::string cause;
    if (!ParseAccounts(text, accounts, &cause)) return fail(cause);
    return true;
}

}  // namespace cloud
