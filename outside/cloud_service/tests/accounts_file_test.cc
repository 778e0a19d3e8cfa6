// The accounts file: its lines, and the files refused because others could read the keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "outside/cloud_service/accounts_file.h"
#include "tests/support/temp_dir.h"

namespace cloud {
namespace {

// Writes `text` into a new file of mode `mode` (whatever the umask).
std::filesystem::path FileOf(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    // The file is opened with 0600 and only then given `mode` by fchmod. The umask masks the mode
    // passed to open but not the one passed to fchmod, so the test gets the exact mode it asks
    // for.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(fchmod(fd, mode), 0);
    close(fd);
    return path;
}

TEST(AccountsFile, ReadsOneAccountALineFromAPrivateFile) {
    testsupport::TempDir dir;
    // The first line is a comment line. The next line has blanks around it and a CR, and its
    // developer key holds colons. The expected {"app-1", "dev:with:colons"} shows that a line
    // splits at its first colon and that the surrounding blanks and the CR are dropped.
    const std::string text = "# the engine's accounts\n  app-1:dev:with:colons \r\n\napp-2:secret-2";
    // Each case names a file and gives either the accounts expected from it or, when `cause` is
    // set, a fragment the error message must contain.
    const struct {
        const char* name;
        std::filesystem::path path;
        Accounts accounts;  // expected when `cause` is empty
        std::string cause;
    } cases[] = {
        {"0600", FileOf(dir / "private", text, 0600), {{"app-1", "dev:with:colons"}, {"app-2", "secret-2"}}, ""},
        {"0400", FileOf(dir / "read-only", "a:b\n", 0400), {{"a", "b"}}, ""},
        {"empty", FileOf(dir / "empty", "", 0600), {}, ""},
        {"0644", FileOf(dir / "open", text, 0644), {},
         "may be read or changed by other users (mode 0644): its developer keys must be the user's only; make it "
         "0600"},
        {"0620", FileOf(dir / "group-writable", text, 0620), {}, "(mode 0620)"},
        {"missing", dir / "none", {}, "cannot be read: No such file or directory"},
        {"a folder", dir.path(), {}, "is not a regular file"},
        {"no colon", FileOf(dir / "no-colon", "app-1:dev\nsecret-only\n", 0600), {},
         "line 2 is not APPKEY:DEVELOPERKEY"},
        {"no key", FileOf(dir / "no-key", "app-1:\n", 0600), {}, "line 1 is not APPKEY:DEVELOPERKEY"},
        {"no app", FileOf(dir / "no-app", ":dev\n", 0600), {}, "line 1 is not APPKEY:DEVELOPERKEY"},
        {"twice", FileOf(dir / "twice", "a:1\na:2\n", 0600), {}, "line 2 gives the app key a a second time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The map starts with an entry. On success it must hold only the file's accounts. On
        // failure it must still hold exactly this entry.
        Accounts accounts = {{"before", "x"}};
        std::string error;
        EXPECT_EQ(ReadAccountsFile(c.path, &accounts, &error), c.cause.empty());
        if (c.cause.empty()) {
            EXPECT_EQ(accounts, c.accounts);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(accounts, (Accounts{{"before", "x"}})) << "untouched on failure";
            // rfind with position 0 matches only at the start, so this checks that the message
            // begins with "the accounts file ", then the path, then a space.
            EXPECT_EQ(error.rfind("the accounts file " + c.path.string() + " ", 0), 0u) << error;
            EXPECT_NE(error.find(c.cause), std::string::npos) << error;
            // A developer key never reaches the message.
            EXPECT_EQ(error.find("secret"), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace cloud
