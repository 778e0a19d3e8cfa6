// The settings file semantics, run against the real file store and the in-memory double
// alike (the double must not drift from the real thing), plus what only real files show:
// atomic replacement when a write fails or the writer is killed.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fakes/memory_profile_store.h"
#include "platform/ini_document.h"
#include "platform/posix/file_profile_store.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace parlomo {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Gives each store kind the same view: a path to write to, and the file's text.
class StoreUnderTest {
public:
    // Each store kind returns a reference to a member, so the reference is valid only as long as
    // the StoreUnderTest object that owns it.
    virtual ~StoreUnderTest() = default;
    virtual ProfileStore& store() = 0;
    // Every store call in the parameterized tests takes this path. For real files it lies inside a
    // private temporary folder, and for the in-memory double it is a fixed name that never touches
    // the disk.
    virtual std::string path() = 0;
    // Sets up the file before a case. std::nullopt means there is no file at all, which is
    // different from an empty file.
    virtual void Seed(const std::optional<std::string>& text) = 0;
    // Gives the whole file text afterwards, or std::nullopt when no file exists, so write cases
    // can check both the bytes and whether the file was created.
    virtual std::optional<std::string> Text() = 0;
};

class RealFiles : public StoreUnderTest {
public:
    ProfileStore& store() override { return store_; }
    std::string path() override { return (dir_ / "custom.ini").string(); }
    void Seed(const std::optional<std::string>& text) override {
        // Removing first makes a std::nullopt seed leave no file behind. The throwing overload of
        // fs::remove just returns false when the file is already absent.
        fs::remove(path());
        if (text) WriteFile(path(), *text);
    }
    std::optional<std::string> Text() override {
        // This check keeps "no file" apart from "empty file". For example, "deleting from a
        // missing file creates nothing" expects std::nullopt here, not "".
        if (!fs::exists(path())) return std::nullopt;
        return ReadFile(path());
    }

private:
    // Members are constructed in declaration order and destroyed in reverse, so store_ is
    // destroyed before the temporary folder it writes into.
    TempDir dir_;
    FileProfileStore store_;
};

class MemoryFiles : public StoreUnderTest {
public:
    ProfileStore& store() override { return store_; }
    std::string path() override { return "/settings/custom.ini"; }
    void Seed(const std::optional<std::string>& text) override {
        // A seed with text replaces the stored file, and std::nullopt removes it, matching
        // RealFiles::Seed.
        if (text)
            store_.SetFileText(path(), *text);
        else
            store_.RemoveFile(path());
    }
    std::optional<std::string> Text() override { return store_.FileText(path()); }

private:
    MemoryProfileStore store_;
};

// The parameter picks the store: true means the real file store and false means the in-memory
// double. The names come from INSTANTIATE_TEST_SUITE_P below.
class ProfileStoreTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // SetUp runs once per test, so each TEST_P starts with a fresh store. Within one test, the
        // cases share that store and depend on Seed to reset the file.
        if (GetParam())
            files_ = std::make_unique<RealFiles>();
        else
            files_ = std::make_unique<MemoryFiles>();
    }
    std::unique_ptr<StoreUnderTest> files_;
};

// Each line exercises one parsing rule that the read cases below name. "[FILE]" repeats "[file]"
// apart from case, and only the first one is ever read. 4294967297 is 2^32 + 1, so keeping only
// the low 32 bits gives the expected 1.
const char kSample[] =
    "; written by the installer\n"
    "[startup]\n"
    "startup=1\n"
    "\n"
    "[Language]\n"
    "  Language = 42  \n"
    "[file]\n"
    "notepad=/usr/bin/gedit\n"
    "\\u8ba1\\u7b97\\u5668=/usr/bin/gnome-calculator\n"
    "; comment inside a section\n"
    "not an entry\n"
    "open .*=xdg-open\n"
    "a=b=c\n"
    "[quoted]\n"
    "double=\"  padded  \"\n"
    "single='x'\n"
    "half=\"x\n"
    "empty=\n"
    "[ints]\n"
    "plain=12\n"
    "suffix=12abc\n"
    "garbage=abc\n"
    "negative= -7\n"
    "plus=+5\n"
    "wraps=4294967297\n"
    "[FILE]\n"
    "notepad=duplicate section: never read\n";

struct ReadCase {
    const char* name;
    std::optional<std::string> file;  // std::nullopt: no file at all
    std::u16string section, key;
    // The case passes u"dflt" as the default, so u"dflt" here means the lookup found nothing.
    std::u16string expected;  // GetString with default u"dflt"
};

TEST_P(ProfileStoreTest, StringReads) {
    // "names ignore case and blanks": section u"LANGUAGE" and key u" language" both match "
    // Language = 42  ", and the value comes back trimmed to "42". The bytes C0 AF are not valid
    // UTF-8, and the expected text holds one U+FFFD for each of them. In the last case, the file's
    // "É" (C3 89) matches the "é" in the request.
    const ReadCase cases[] = {
        {"missing file gives default", std::nullopt, u"startup", u"startup", u"dflt"},
        {"missing section gives default", kSample, u"nope", u"startup", u"dflt"},
        {"missing key gives default", kSample, u"startup", u"nope", u"dflt"},
        {"plain value", kSample, u"startup", u"startup", u"1"},
        {"names ignore case and blanks", kSample, u"LANGUAGE", u" language", u"42"},
        {"first of duplicate sections wins", kSample, u"File", u"NOTEPAD", u"/usr/bin/gedit"},
        {"escaped key is literal text", kSample, u"file", u"\\u8ba1\\u7b97\\u5668",
         u"/usr/bin/gnome-calculator"},
        {"value keeps text after a second '='", kSample, u"file", u"a", u"b=c"},
        {"double quotes removed, inner blanks kept", kSample, u"quoted", u"double", u"  padded  "},
        {"single quotes removed", kSample, u"quoted", u"single", u"x"},
        {"unmatched quote kept", kSample, u"quoted", u"half", u"\"x"},
        {"empty value is a value", kSample, u"quoted", u"empty", u""},
        {"CRLF file", "[a]\r\nk=v\r\n", u"a", u"k", u"v"},
        {"UTF-8 BOM ignored", "\xEF\xBB\xBF[a]\nk=\xE8\xAE\xA1\n", u"a", u"k", u"\u8ba1"},
        {"invalid UTF-8 reads as U+FFFD", "[a]\nk=\xC0\xAF!\n", u"a", u"k", u"\uFFFD\uFFFD!"},
        {"entries before any section belong to none", "k=v\n[a]\n", u"a", u"k", u"dflt"},
        {"header without ']'", "[open\nk=v\n", u"open", u"k", u"v"},
        {"Latin-1 letters fold", "[caf\xC3\x89]\nK\xC3\x89Y=v\n", u"caf\u00e9", u"k\u00e9y", u"v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reseeds the file, so no case depends on what an earlier one left.
        files_->Seed(c.file);
        EXPECT_EQ(files_->store().GetString(files_->path(), c.section, c.key, u"dflt"), c.expected);
    }
}

// GetInt parses a leading number and ignores what follows. "12abc" gives 12, but "abc" gives 0
// rather than the default, and " -7" and "+5" are accepted. Only a missing key or an empty value
// gives the default.
TEST_P(ProfileStoreTest, IntegerReads) {
    struct {
        const char* key;
        int expected;
    } cases[] = {
        {"plain", 12}, {"suffix", 12},  {"garbage", 0}, {"negative", -7},
        {"plus", 5},   {"wraps", 1},    {"missing", 99},
    };
    files_->Seed(std::string(kSample));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // This widens each char to one char16_t, which is correct only because every key in the
        // table is ASCII.
        std::u16string key(c.key, c.key + std::char_traits<char>::length(c.key));
        EXPECT_EQ(files_->store().GetInt(files_->path(), u"ints", key, 99), c.expected);
    }
    EXPECT_EQ(files_->store().GetInt(files_->path(), u"quoted", u"empty", 99), 99)
        << "an empty value reads as the default";
    files_->Seed(std::nullopt);
    // With no file, every lookup falls back to the default passed in.
    EXPECT_EQ(files_->store().GetInt(files_->path(), u"startup", u"startup", 0), 0);
}

TEST_P(ProfileStoreTest, WholeSectionInFileOrder) {
    files_->Seed(std::string(kSample));
    // Entries come back as "key=value" in file order. Comment lines and the line without '=' are
    // left out, and the later "[FILE]" section is not merged in.
    EXPECT_EQ(files_->store().GetSection(files_->path(), u"FILE"),
              (std::vector<std::u16string>{u"notepad=/usr/bin/gedit",
                                           u"\\u8ba1\\u7b97\\u5668=/usr/bin/gnome-calculator",
                                           u"open .*=xdg-open", u"a=b=c"}));
    // The blanks around the key and the value are dropped, but the key keeps its spelling from the
    // file.
    EXPECT_EQ(files_->store().GetSection(files_->path(), u"Language"),
              std::vector<std::u16string>{u"Language=42"});
    EXPECT_TRUE(files_->store().GetSection(files_->path(), u"nope").empty());
    files_->Seed(std::nullopt);
    EXPECT_TRUE(files_->store().GetSection(files_->path(), u"file").empty());
}

// A key of std::nullopt deletes the whole section, and a value of std::nullopt deletes just the
// key. An `after` of std::nullopt means no file exists afterwards.
struct WriteCase {
    const char* name;
    std::optional<std::string> before;
    std::u16string section;
    std::optional<std::u16string> key, value;
    bool ok;
    std::optional<std::string> after;  // whole file afterwards
};

TEST_P(ProfileStoreTest, Writes) {
    const std::optional<std::u16string> none;
    // "replaces value" keeps the leading blanks and the key as spelled, and replaces everything
    // after '=' (including " 1 ; old") with the new value. A new key goes after the section's last
    // content line, before the blank line. Deleting a section removes every section whose name
    // matches apart from case, together with its comments and blank lines. A refused write leaves
    // the file byte for byte as it was.
    const WriteCase cases[] = {
        {"creates file and section", std::nullopt, u"startup", u"startup", u"0", true,
         "[startup]\nstartup=0\n"},
        {"replaces value, keeps key spelling and neighbours",
         "; top\n[Startup]\n  StartUp = 1 ; old\nother=x\n", u"startup", u"startup", u"0", true,
         "; top\n[Startup]\n  StartUp =0\nother=x\n"},
        {"appends key after the section's last content line", "[a]\nk=1\n\n[b]\nj=2\n", u"A",
         u"new", u"v", true, "[a]\nk=1\nnew=v\n\n[b]\nj=2\n"},
        {"appends section to a file without final newline", "[a]\nk=1", u"b", u"j", u"2", true,
         "[a]\nk=1\n[b]\nj=2\n"},
        {"keeps CRLF and BOM", "\xEF\xBB\xBF[a]\r\nk=1\r\n", u"a", u"n", u"\u8ba1", true,
         "\xEF\xBB\xBF[a]\r\nk=1\r\nn=\xE8\xAE\xA1\r\n"},
        {"keeps other lines' bytes, even invalid UTF-8", "[a]\nx=\xC0\xAF\nk=1\n", u"a", u"k",
         u"2", true, "[a]\nx=\xC0\xAF\nk=2\n"},
        {"deletes a key by writing no value", "[file]\nnotepad=a\nmusic=b\n[website]\nmusic=c\n",
         u"FILE", u"MUSIC", none, true, "[file]\nnotepad=a\n[website]\nmusic=c\n"},
        {"deletes a whole section by writing no key",
         "[a]\nk=1\n[file]\n; mine\nx=1\n\n[b]\nj=2\n[File]\ny=2\n", u"file", none, none, true,
         "[a]\nk=1\n[b]\nj=2\n"},
        {"deleting from a missing file creates nothing", std::nullopt, u"a", u"k", none, true,
         std::nullopt},
        {"deleting a missing key changes nothing", "[a]\r\nk=1", u"a", u"zz", none, true,
         "[a]\r\nk=1"},
        {"key may hold '='", "", u"file", u"a=b", u"c", true, "[file]\na=b=c\n"},
        {"refuses a line break in the value", "[a]\nk=1\n", u"a", u"k", u"2\n[evil]\nx=1", false,
         "[a]\nk=1\n"},
        {"refuses a key that would be a header", "[a]\n", u"a", u"[evil]", u"1", false, "[a]\n"},
        {"refuses a key that would be a comment", "[a]\n", u"a", u";k", u"1", false, "[a]\n"},
        {"refuses ']' in a section name", "[a]\n", u"a]x", u"k", u"1", false, "[a]\n"},
        {"refuses an empty section name", std::nullopt, u" ", u"k", u"1", false, std::nullopt},
        {"refuses a NUL in the key", std::nullopt, u"a", std::u16string(u"k\0x", 3), u"1", false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files_->Seed(c.before);
        // The string views point into the case's strings, which outlive this loop body.
        std::optional<std::u16string_view> key, value;
        if (c.key) key = *c.key;
        if (c.value) value = *c.value;
        SysStatus status = files_->store().Write(files_->path(), c.section, key, value);
        EXPECT_EQ(status.ok, c.ok) << status.message;
        // The whole file is compared, so a stray rewrite of the untouched lines would fail here as
        // well.
        EXPECT_EQ(files_->Text(), c.after);
    }
}

// This is a round trip through the store's own writer and reader. The value ends in a UTF-16
// surrogate pair, so text outside the Basic Multilingual Plane must survive encoding to and from
// the file.
TEST_P(ProfileStoreTest, WrittenValuesReadBack) {
    files_->Seed(std::nullopt);
    ProfileStore& store = files_->store();
    const std::string file = files_->path();
    ASSERT_TRUE(store.Write(file, u"language", u"language", u"118"));
    ASSERT_TRUE(store.Write(file, u"translate", u"source", u"15"));
    ASSERT_TRUE(store.Write(file, u"file", u"\u8ba1\u7b97\u5668", u"calc \xD83D\xDE00"));
    EXPECT_EQ(store.GetInt(file, u"Language", u"LANGUAGE", 0), 118);
    EXPECT_EQ(store.GetString(file, u"file", u"\u8ba1\u7b97\u5668", u""), u"calc \xD83D\xDE00");
    // Deleting one key must leave the other sections readable, as the next two reads check.
    ASSERT_TRUE(store.Write(file, u"language", u"language", std::nullopt));
    EXPECT_EQ(store.GetInt(file, u"language", u"language", 7), 7);
    EXPECT_EQ(store.GetInt(file, u"translate", u"source", 0), 15);
}

INSTANTIATE_TEST_SUITE_P(Stores, ProfileStoreTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "RealFile" : "InMemory"; });

// Sorting makes the comparison independent of the order in which the directory lists its entries.
std::vector<std::string> FolderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The disk fills up in the middle of the write (a file size limit makes write() fail
// part way): the write reports the failure, the old file is intact and nothing of the new
// one is left lying around. Runs in a child so that the limit binds nothing else.
TEST(FileProfileStoreFailures, FailedWriteLeavesOldFileAndNoTempFile) {
    TempDir dir;
    const std::string file = (dir / "custom.ini").string();
    const std::string old_text = "[language]\nlanguage=5\n";
    WriteFile(file, old_text);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the size limit fail with EFBIG instead of killing
        // the child.
        signal(SIGXFSZ, SIG_IGN);
        // The soft and hard limits are both 4096 bytes, and the 100000-character value needs far
        // more, so the write has to fail part way.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        FileProfileStore store;
        SysStatus status =
            store.Write(file, u"file", u"big", std::u16string(100000, u'x'));
        // Exit status 0 means only "the write failed with EFBIG". _exit leaves the child without
        // running the parent's exit handlers or flushing its copied stdio buffers.
        _exit(!status.ok && status.error_code == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must fail with EFBIG";
    EXPECT_EQ(ReadFile(file), old_text);
    // The only entry left is custom.ini, so no temporary file from the failed write remains.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"custom.ini"});
}

TEST(FileProfileStoreFailures, UnreadableFileIsNeverOverwritten) {
    // Root ignores the permission bits, so the file would not be unreadable and the case would
    // prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string file = (dir / "custom.ini").string();
    WriteFile(file, "[a]\nk=1\n");
    // Mode 0200 lets the owner write the file but not read it. Writing anyway would mean building
    // a new file without the existing entries.
    chmod(file.c_str(), 0200);
    FileProfileStore store;
    EXPECT_FALSE(store.Write(file, u"a", u"j", u"2"));
    // The read permission is restored so that ReadFile can check the content is unchanged.
    chmod(file.c_str(), 0600);
    EXPECT_EQ(ReadFile(file), "[a]\nk=1\n");
}

TEST(FileProfileStoreFailures, ModeAndSymlinkSurviveAWrite) {
    TempDir dir;
    const std::string real = (dir / "real.ini").string();
    const std::string link = (dir / "custom.ini").string();
    WriteFile(real, "[a]\nk=1\n");
    chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);
    FileProfileStore store;
    // Writing through the link must update the target, keep custom.ini a symlink, and keep the
    // target's 0640 mode.
    ASSERT_TRUE(store.Write(link, u"a", u"k", u"2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "[a]\nk=2\n");
    struct stat st;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A writer killed at random moments: every time, the file holds one whole version.
TEST(FileProfileStoreFailures, KilledWriterLeavesAWholeFile) {
    TempDir dir;
    const std::string file = (dir / "custom.ini").string();
    // The kill delay grows by 7 ms each round (20, 27, 34, 41 and 48 ms), so the kills land at
    // different points in the writer's loop.
    for (int round = 0; round < 5; ++round) {
        testsupport::ChildProcess writer({"./platform_probe", "write-loop", file});
        // Waiting for the file first ensures at least one whole version exists before the kill.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(file); }));
        usleep(20000 + 7000 * round);
        kill(writer.pid(), SIGKILL);
        // Waiting for the child reaps it, so no writer still runs while the file is read.
        writer.wait(std::chrono::seconds(5));
        std::string text = ReadFile(file);
        auto body = IniDocument::Parse(text).Find(u"data", u"body");
        ASSERT_TRUE(body.has_value()) << "round " << round << ": torn file of " << text.size();
        // Each version the probe writes is 200000 copies of one character followed by "END". A
        // shorter body means the file holds a partial version.
        ASSERT_EQ(body->size(), 200003u) << "round " << round;
        EXPECT_EQ(body->substr(200000), u"END");
        // All of the first 200000 characters equal the first one, so the file holds no mix of two
        // versions.
        EXPECT_EQ(body->find_first_not_of((*body)[0]), 200000u);
    }
}

}  // namespace
}  // namespace parlomo
