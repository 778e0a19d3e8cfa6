// The update check against the real web services serving a test site from a folder (the
// version file signed with scripts/sign-update, the installer: a script that records its
// arguments), against an HTTPS site on loopback, and against another user's listener.
#include "app/housekeeping/update_check.h"
#include "app/text/tests/foreign_listener.h"
#include "platform/profile_store.h"
#include "platform/shell_open.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/nobody_child.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace parlomo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Path of the signing script in the source tree. The tests run it as "keygen", "sign" and
// "public".
const std::string kSignUpdate = std::string(PARLOMO_SOURCE_DIR) + "/scripts/sign-update";

// Strips only trailing whitespace, so a script's final newline does not reach a base64 parse. For
// example, "abc \n" becomes "abc".
std::string Trim(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// A key pair made with the signing script, the private key in a private folder.
struct KeyPair {
    std::string private_key;
    UpdateKey key;
};

// Runs keygen to write the private key to folder/name.pem and parses the public key from the last
// printed line. Failures are EXPECTs, not ASSERTs, so a failed run still returns a pair holding a
// default-made key.
KeyPair MakeKeyPair(const fs::path& folder, const std::string& name) {
    KeyPair pair;
    pair.private_key = (folder / (name + ".pem")).string();
    int status = -1;
    const std::string printed = Trim(testsupport::RunAndCapture({kSignUpdate, "keygen", pair.private_key}, &status));
    EXPECT_EQ(status, 0) << printed;
    // When there is no newline, find_last_of gives npos and npos + 1 wraps to 0, so the whole
    // output is parsed.
    std::optional<UpdateKey> key = UpdateKey::FromBase64(printed.substr(printed.find_last_of('\n') + 1));
    EXPECT_TRUE(key) << printed;
    if (key) pair.key = *key;
    return pair;
}

// Signing by the script must verify only with the signer's key, only over the same bytes, and only
// with the whole signature.
TEST(UpdateSignatureTest, TheScriptsSignatureIsCheckedByTheKey) {
    testsupport::TempDir dir;
    const KeyPair maker = MakeKeyPair(dir.path(), "maker");
    const KeyPair other = MakeKeyPair(dir.path(), "other");
    WriteFile(dir.path() / "installer", "#!/bin/sh\necho installed\n");
    int status = -1;
    const std::string text = testsupport::RunAndCapture(
        {kSignUpdate, "sign", maker.private_key, (dir.path() / "installer").string(), "2.5"}, &status);
    ASSERT_EQ(status, 0) << text;
    const PublishedVersion published = ParseVersionFile(text);
    EXPECT_EQ(published.version_text, "2.5");
    EXPECT_EQ(published.sha256, Sha256OfFile((dir.path() / "installer").string()));
    const std::string content = ReadFile(dir.path() / "installer");
    EXPECT_TRUE(VerifyUpdateSignature(maker.key, content, published.signature));
    EXPECT_FALSE(VerifyUpdateSignature(other.key, content, published.signature));
    // One extra trailing byte in the content is enough to fail verification.
    EXPECT_FALSE(VerifyUpdateSignature(maker.key, content + " ", published.signature));
    EXPECT_FALSE(VerifyUpdateSignature(maker.key, content, published.signature.substr(1)));

    const std::string public_key = Trim(testsupport::RunAndCapture({kSignUpdate, "public", maker.private_key}));
    ASSERT_TRUE(UpdateKey::FromBase64(public_key));
    EXPECT_EQ(UpdateKey::FromBase64(public_key)->bytes, maker.key.bytes);
    // Losing the first base64 character must make the key unreadable rather than a different key.
    EXPECT_FALSE(UpdateKey::FromBase64(public_key.substr(1)));
    // The private key file must be readable and writable by its owner alone (0600).
    EXPECT_EQ(fs::status(maker.private_key).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// An IPv4 address of this machine that is not loopback; empty when it has none.
std::string OutsideAddress() {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return {};
    std::string found;
    // The loop condition stops at the first address found.
    for (ifaddrs* a = all; a && found.empty(); a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address, text, sizeof text)) found = text;
    }
    freeifaddrs(all);
    return found;
}

// Plain http has no way to show who answers once it leaves this machine: a download gives
// up on the connection before a byte of the request goes out.
TEST(DownloadFileTest, PlainHttpOffLoopbackIsRefusedUnsent) {
    // Only an address off loopback can trigger the refusal, so machines without one skip the test.
    const std::string outside = OutsideAddress();
    if (outside.empty()) GTEST_SKIP() << "this machine has no address but loopback";
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(inet_pton(AF_INET, outside.c_str(), &address.sin_addr), 1);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel choose a port, and getsockname below reads the chosen port back into
    // address.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    testsupport::TempDir dir;
    DownloadFailure failure = DownloadFailure::None;
    const std::string url = "http://" + outside + ":" + std::to_string(ntohs(address.sin_port)) + "/update.txt";
    // The download must fail with the plain-http reason and leave neither the target nor its .part
    // file behind.
    EXPECT_FALSE(DownloadFile(url, (dir.path() / "file").string(), {}, {}, &failure));
    EXPECT_EQ(failure, DownloadFailure::PlainHttpNotLoopback);
    EXPECT_FALSE(fs::exists(dir.path() / "file"));
    EXPECT_FALSE(fs::exists(dir.path() / "file.part"));

    // The connection was made and closed unused.
    pollfd ready{listener, POLLIN, 0};
    // Waits up to 60000 ms for the connection that the download opened before refusing.
    ASSERT_EQ(poll(&ready, 1, 60000), 1) << "no connection came";
    const int connection = accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    char buffer[256];
    // A read of 0 means the peer closed without sending any bytes, so no request was written.
    EXPECT_EQ(read(connection, buffer, sizeof buffer), 0) << "the request was sent";
    close(connection);
    close(listener);
}

// An installed program's folder is not its user's to write: the downloads go to the user's
// cache, in a folder of their own that only they can read.
TEST(UpdateDownloadFolderTest, AProgramFolderTheUserCannotWriteSendsDownloadsToTheCache) {
    testsupport::TempDir dir;
    // Run as the current user on a writable folder, the folder is returned unchanged, trailing
    // slash included. A null cause pointer is accepted.
    EXPECT_EQ(UpdateDownloadFolder(dir.path().string() + "/", nullptr), dir.path().string() + "/")
        << "a folder the user may write keeps them";
    // Everything below needs root, both to chown and to run a child as the user nobody.
    if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "root may write everywhere; the user nobody may not";
    // Others need traverse rights on the temp folder so that nobody can reach program and cache
    // beneath it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path program = dir.path() / "program";
    const fs::path cache = dir.path() / "cache";
    // program stays owned by the test's user, so nobody cannot write it. cache is handed to
    // nobody.
    fs::create_directories(program);
    fs::create_directories(cache);
    ASSERT_EQ(chown(cache.c_str(), testsupport::kNobodyUser, testsupport::kNobodyUser), 0);
    // Points the cache base at the test folder, so the expected download folder is cache/parlomo/.
    testsupport::ScopedEnv cache_home("XDG_CACHE_HOME", cache.string());
    // The first round has no folder yet. The second starts from an existing 0755 folder owned by
    // nobody. Both must end at 0700.
    for (bool made_before : {false, true}) {
        SCOPED_TRACE(made_before ? "an older, wider folder" : "no folder yet");
        if (made_before) {
            fs::create_directories(cache / "parlomo");
            fs::permissions(cache / "parlomo", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                                   fs::perms::group_exec | fs::perms::others_exec);
            ASSERT_EQ(chown((cache / "parlomo").c_str(), testsupport::kNobodyUser, testsupport::kNobodyUser), 0);
        }
        const std::string program_folder = program.string() + "/";
        const std::string expected = (cache / "parlomo").string() + "/";
        // This test program runs no other thread here, so the child may allocate.
        testsupport::NobodyChild child([&] {
            std::string cause;
            const std::string folder = UpdateDownloadFolder(program_folder, &cause);
            // Separate exit codes tell apart a wrong folder (3) and an empty result (2).
            return folder == expected ? 0 : folder.empty() ? 2 : 3;
        });
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.Wait(60s), 0);
        struct stat st {};
        ASSERT_EQ(stat((cache / "parlomo").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, testsupport::kNobodyUser);
        // Even the folder that already existed with wider rights is expected to end up owner-only.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // Removed so the next round starts from its own state.
        fs::remove_all(cache / "parlomo");
    }
}

// Each test gets a fresh temp folder holding a site served by a web_services child and a program
// folder. The two key pairs are made once per suite.
class UpdateCheckTest : public ::testing::Test {
protected:
    // The key pairs' private key files live in keys_, so the folder is made first and deleted
    // last.
    static void SetUpTestSuite() {
        keys_ = new testsupport::TempDir();
        maker_ = new KeyPair(MakeKeyPair(keys_->path(), "maker"));
        other_ = new KeyPair(MakeKeyPair(keys_->path(), "other"));
    }
    static void TearDownTestSuite() {
        delete maker_;
        delete other_;
        delete keys_;
    }

    void SetUp() override {
        // This layout matches what the checker requests: channel beta reads
        // update/beta/update.txt, and the installer is download/ParlomoGEN.exe.
        fs::create_directories(site() / "update" / "beta");
        fs::create_directories(site() / "download");
        fs::create_directories(program());
        // The program folder starts owner-only. One test widens it on purpose.
        fs::permissions(program(), fs::perms::owner_all);
        // The installer records the arguments it was started with.
        WriteFile(installer(), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir_ / "installed.txt").string() + "'\n");
        const fs::path log = dir_ / "web.log";
        // The web_services binary is expected next to the test executable, which is found through
        // /proc/self/exe.
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        service_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{(bin / "web_services").string(), "--port", "0", "--files", site().string()},
            std::vector<std::string>{"XDG_STATE_HOME=" + (dir_ / "state").string()}, log.string());
        std::smatch match;
        std::string text;
        // Rereads the log for up to 30 s until the service prints its listening port. That port
        // forms base_.
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                text = ReadFile(log);
                return std::regex_search(text, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
            },
            30s))
            << text;
        base_ = "http://127.0.0.1:" + match[1].str();
    }

    fs::path site() const { return dir_ / "site"; }
    fs::path program() const { return dir_ / "program"; }
    fs::path installer() const { return site() / "download" / "ParlomoGEN.exe"; }
    // Builds the settings file text: channel beta, mainver as the installed version, and base as
    // the update service.
    std::string Settings(const std::string& mainver, const std::string& base) const {
        return "[channel]\nchannel=beta\n[mainver]\nmainver=" + mainver + "\n[services]\nupdate=" + base + "\n";
    }
    void Publish(const std::string& version_file) {
        WriteFile(site() / "update" / "beta" / "update.txt", version_file);
    }
    // The version file that the signing script writes for the site's installer.
    static std::string Signed(const KeyPair& key, const fs::path& installer, const std::string& version) {
        int status = -1;
        std::string text =
            testsupport::RunAndCapture({kSignUpdate, "sign", key.private_key, installer.string(), version}, &status);
        EXPECT_EQ(status, 0) << text;
        return text;
    }
    std::string SignedByMaker(const std::string& version) { return Signed(*maker_, installer(), version); }

    // Runs one check to its end; what it told and asked the user and whether it ended the
    // program.
    void Check(bool manual, const std::string& settings, DownloadLimits limits = {}) {
        // Rewritten on each call, so a test can run several checks with different settings.
        WriteFile(program() / "custom.ini", settings);
        UpdateCheckHost host;
        // Runs UI tasks inline on whichever thread posts them.
        host.run_on_ui = [](std::function<void()> task) { task(); };
        host.tell = [this](std::u16string_view text, std::u16string_view caption) {
            std::lock_guard lock(mutex_);
            told_.emplace_back(text);
            EXPECT_EQ(caption, kUpdateCaption);
        };
        // The lock is released before calling answer_, so an answer that reads Told() or Asked()
        // does not deadlock on the non-recursive mutex.
        host.confirm = [this](std::u16string_view text, std::u16string_view caption) {
            EXPECT_EQ(caption, kUpdateCaption);
            {
                std::lock_guard lock(mutex_);
                asked_.emplace_back(text);
            }
            return answer_(text);
        };
        // Only records the request, so the test process keeps running.
        host.end_program = [this] {
            std::lock_guard lock(mutex_);
            ended_ = true;
        };
        // maker_->key is the key the checker verifies downloads against. The other key's
        // signatures must fail.
        UpdateChecker checker(*profile_, *shell_, (program() / "custom.ini").string(), program().string() + "/",
                              host, 0ms, std::move(limits), maker_->key);
        manual ? checker.StartManual() : checker.StartAutomatic();
        // This is an ASSERT, so callers wrap Check in ASSERT_NO_FATAL_FAILURE to stop the test
        // when it fires.
        ASSERT_TRUE(checker.WaitIdle(60s)) << "the check did not end";
    }
    std::vector<std::u16string> Told() {
        std::lock_guard lock(mutex_);
        return told_;
    }
    std::vector<std::u16string> Asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    bool Ended() {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    // Clears only what the host recorded. Files in the program folder and site stay.
    void Forget() {
        std::lock_guard lock(mutex_);
        told_.clear();
        asked_.clear();
        ended_ = false;
    }
    // The installer runs detached: what it recorded, once it has.
    std::string Installed() {
        const fs::path file = dir_ / "installed.txt";
        // The WaitUntil result is ignored. If nothing is recorded within 60 s, an empty string
        // comes back and the caller's comparison fails.
        testsupport::WaitUntil([&] { return fs::exists(file) && !ReadFile(file).empty(); }, 60s);
        return fs::exists(file) ? ReadFile(file) : std::string();
    }
    bool StartedAnything() const { return fs::exists(dir_ / "installed.txt"); }

    static testsupport::TempDir* keys_;
    static KeyPair* maker_;
    static KeyPair* other_;
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> service_;
    std::string base_;
    std::unique_ptr<ProfileStore> profile_ = MakeProfileStore();
    std::unique_ptr<ShellOpen> shell_ = MakeShellOpen();
    // By default every question is answered yes.
    std::function<bool(std::u16string_view)> answer_ = [](std::u16string_view) { return true; };
    std::mutex mutex_;
    std::vector<std::u16string> told_, asked_;
    bool ended_ = false;
};
testsupport::TempDir* UpdateCheckTest::keys_ = nullptr;
KeyPair* UpdateCheckTest::maker_ = nullptr;
KeyPair* UpdateCheckTest::other_ = nullptr;

// A newer signed version on a manual check: one question, no message, the program ends, the
// installer gets /install, and the version file is removed.
TEST_F(UpdateCheckTest, AnInstallerSignedByTheMakerIsAskedForAndStarted) {
    Publish(SignedByMaker("2.0"));
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", base_)));
    EXPECT_EQ(Asked(), std::vector<std::u16string>{InstallQuestion(true, "2.0")});
    EXPECT_EQ(Told(), std::vector<std::u16string>{});
    EXPECT_TRUE(Ended()) << "the program ends for the installer";
    EXPECT_EQ(Installed(), "/install\n");
    EXPECT_FALSE(fs::exists(program() / kVersionFileName));
    // Everything downloaded is private.
    EXPECT_EQ(fs::status(program() / kInstallerName).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(program() / (std::string(kInstallerName) + ".part")));
}

TEST_F(UpdateCheckTest, TheComparisonIsNumeric) {
    // 1.10 reads as 1.1, below 1.9: the automatic check updates.
    Publish(SignedByMaker("1.9"));
    // false means an automatic check, whose question text differs from a manual one.
    ASSERT_NO_FATAL_FAILURE(Check(false, Settings("1.10", base_)));
    EXPECT_EQ(Asked(), std::vector<std::u16string>{InstallQuestion(false, "1.9")});
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Installed(), "/install\n");
}

// An equal version stays silent and keeps the 0600 version file on an automatic check. A manual
// check says it is the latest and removes the file.
TEST_F(UpdateCheckTest, EqualVersionsUpdateNothing) {
    Publish(SignedByMaker("1.5"));
    ASSERT_NO_FATAL_FAILURE(Check(false, Settings("1.5", base_)));
    EXPECT_EQ(Told(), std::vector<std::u16string>{}) << "the automatic check stays silent";
    EXPECT_TRUE(fs::exists(program() / kVersionFileName)) << "and keeps the version file";
    EXPECT_EQ(fs::status(program() / kVersionFileName).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.5", base_)));
    EXPECT_EQ(Told(), std::vector<std::u16string>{kLatestVersionMessage});
    EXPECT_EQ(Asked(), std::vector<std::u16string>{});
    EXPECT_FALSE(fs::exists(program() / kVersionFileName));
    EXPECT_FALSE(Ended());
    EXPECT_FALSE(fs::exists(program() / kInstallerName));
}

// Whatever is wrong with what the site serves, nothing starts and the user hears why.
TEST_F(UpdateCheckTest, WhatTheMakerDidNotSignIsNeverStarted) {
    // Kept so each case starts from the untampered installer, since some cases append to it.
    const fs::path original = dir_ / "original.exe";
    fs::copy_file(installer(), original);
    const auto tamper = [this] { WriteFile(installer(), ReadFile(installer()) + "echo tampered\n"); };
    const std::string good = SignedByMaker("2.0");
    // The script's output is version, digest and signature lines, so the 64 characters after the
    // first newline are the digest line.
    const std::string digest_line = good.substr(good.find('\n') + 1, 64);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::u16string told;
    };
    const std::vector<Case> cases = {
        {"signed with another key", [&] { Publish(Signed(*other_, installer(), "2.0")); }, kUpdateNotVerifiedMessage},
        {"no signature line", [&] { Publish(good.substr(0, good.find("ed25519:"))); }, kUpdateNotVerifiedMessage},
        {"installer changed after signing",
         [&] {
             Publish(good);
             tamper();
         },
         kUpdateNotVerifiedMessage},
        {"installer changed, digest made to match",
         [&] {
             tamper();
             std::string forged = good;
             // The digest now matches the tampered file, so only the signature can catch the
             // change.
             forged.replace(forged.find(digest_line), 64, Sha256OfFile(installer().string()));
             Publish(forged);
         },
         kUpdateNotVerifiedMessage},
        {"a signature of other bytes",
         [&] {
             WriteFile(dir_ / "other.exe", "#!/bin/sh\nexit 0\n");
             std::string other = Signed(*maker_, dir_ / "other.exe", "2.0");
             // Keeps the real version and digest but attaches a valid maker signature over
             // different bytes.
             Publish(good.substr(0, good.find("ed25519:")) + other.substr(other.find("ed25519:")));
         },
         kUpdateNotVerifiedMessage},
        {"a version file longer than one can be",
         [&] { Publish(good + std::string(kVersionFileMaxBytes, '#') + "\n"); },
         kUpdateSiteUnreachableMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        // Restores the original installer before each case.
        fs::copy_file(original, installer(), fs::copy_options::overwrite_existing);
        c.prepare();
        ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", base_)));
        EXPECT_EQ(Told(), std::vector<std::u16string>{c.told});
        EXPECT_EQ(Asked(), std::vector<std::u16string>{}) << "nothing to ask about";
        EXPECT_FALSE(Ended());
        // The installer is downloaded and then removed after failing verification.
        EXPECT_FALSE(fs::exists(program() / kInstallerName)) << "the unverified file is removed";
        EXPECT_FALSE(StartedAnything());
    }
}

TEST_F(UpdateCheckTest, AnInstallTheUserDeclinesDoesNotHappen) {
    Publish(SignedByMaker("2.0"));
    // Declining leaves no installer, does not end the program and starts nothing.
    answer_ = [](std::u16string_view) { return false; };
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", base_)));
    EXPECT_EQ(Asked(), std::vector<std::u16string>{InstallQuestion(true, "2.0")});
    EXPECT_FALSE(Ended());
    EXPECT_FALSE(fs::exists(program() / kInstallerName));
    EXPECT_FALSE(StartedAnything());
}

TEST_F(UpdateCheckTest, RootStartsNothingFromAFolderOthersCanWrite) {
    if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "the rule is root's";
    Publish(SignedByMaker("2.0"));
    // Makes the program folder writable by everyone. As root, the check must refuse before
    // downloading.
    fs::permissions(program(), fs::perms::all);
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", base_)));
    EXPECT_EQ(Told(), std::vector<std::u16string>{kUpdateUnsafeFolderMessage});
    EXPECT_EQ(Asked(), std::vector<std::u16string>{});
    EXPECT_FALSE(fs::exists(program() / kInstallerName)) << "not even downloaded";
    EXPECT_FALSE(StartedAnything());
}

// While one check waits for the user's answer, another one cannot begin.
TEST_F(UpdateCheckTest, OneCheckAtATime) {
    Publish(SignedByMaker("2.0"));
    WriteFile(program() / "custom.ini", Settings("1.0", base_));
    // asking is set by the first check's confirm. answered is released by the test to let that
    // check finish.
    std::promise<void> asking, answered;
    std::shared_future<void> answer = answered.get_future().share();
    UpdateCheckHost host;
    host.run_on_ui = [](std::function<void()> task) { task(); };
    host.tell = [this](std::u16string_view text, std::u16string_view) {
        std::lock_guard lock(mutex_);
        told_.emplace_back(text);
    };
    host.confirm = [&](std::u16string_view, std::u16string_view) {
        // A promise can be set only once, so a second check reaching confirm would throw here.
        asking.set_value();
        answer.wait();
        // Declining means the first check adds no message of its own.
        return false;
    };
    host.end_program = [] {};
    UpdateChecker checker(*profile_, *shell_, (program() / "custom.ini").string(), program().string() + "/", host,
                          0ms, {}, maker_->key);
    checker.StartManual();
    ASSERT_EQ(asking.get_future().wait_for(60s), std::future_status::ready);
    checker.StartManual();
    // The second StartManual is made while the first check is blocked, so its message must arrive
    // before the first is released.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Told().empty(); }, 60s)) << "the second check said nothing";
    answered.set_value();
    ASSERT_TRUE(checker.WaitIdle(60s));
    // Only the second check's refusal is heard.
    EXPECT_EQ(Told(), std::vector<std::u16string>{kUpdateCheckRunningMessage});
}

TEST_F(UpdateCheckTest, WithTheServiceDownALeftoverVersionFileIsRead) {
    testsupport::ReservedPort refused;
    // The update service points at the reserved port, where nothing serves.
    const std::string down = "http://127.0.0.1:" + std::to_string(refused.port());
    // A leftover equal to the installed version is enough for the latest-version message.
    WriteFile(program() / kVersionFileName, "1.0\n");
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", down)));
    EXPECT_EQ(Told(), std::vector<std::u16string>{kLatestVersionMessage}) << "only the leftover file says so";

    // Newer in the leftover, but no installer to download: the user hears so.
    Forget();
    // A newer, signed leftover leads to a download, which fails against the unreachable service.
    WriteFile(program() / kVersionFileName, SignedByMaker("3.0"));
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", down)));
    EXPECT_EQ(Told(), std::vector<std::u16string>{kUpdateDownloadFailedMessage});
    EXPECT_FALSE(Ended());
    EXPECT_FALSE(fs::exists(program() / kInstallerName));

    // Neither a leftover nor a site: a manual check still answers.
    Forget();
    // The leftover is gone after the previous round, so only the unreachable site is reported.
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", down)));
    EXPECT_EQ(Told(), std::vector<std::u16string>{kUpdateSiteUnreachableMessage});
}

// Another user's program on the update port gets no request, and what it could have planted
// earlier is not read either.
TEST_F(UpdateCheckTest, AnUpdateSiteOfAnotherUserIsRefused) {
    // The listener must belong to another user, which only root can arrange.
    if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "only root can run a listener as another user";
    webtest::ForeignListener foreign;
    ASSERT_NE(foreign.port(), 0);
    const std::string theirs = "http://127.0.0.1:" + std::to_string(foreign.port());
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual" : "automatic");
        Forget();
        // A signed, newer leftover is planted each round. It must be ignored too.
        WriteFile(program() / kVersionFileName, SignedByMaker("3.0"));
        ASSERT_NO_FATAL_FAILURE(Check(manual, Settings("1.0", theirs)));
        EXPECT_EQ(Told(), std::vector<std::u16string>{kUpdateServiceOfAnotherUserMessage});
        EXPECT_EQ(Asked(), std::vector<std::u16string>{});
        // A connection arrives but carries zero bytes.
        EXPECT_EQ(foreign.NextConnectionBytes(), std::optional<std::uint64_t>(0)) << "not a byte sent";
        EXPECT_FALSE(fs::exists(program() / kInstallerName));
        EXPECT_FALSE(StartedAnything());
    }
}

// An HTTPS update site whose installer address steps down to plain http.
TEST_F(UpdateCheckTest, ARedirectFromHttpsToHttpIsRefused) {
    const fs::path certificates = dir_ / "certificates";
    fs::create_directories(certificates);
    int status = -1;
    testsupport::RunAndCapture({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                "-nodes", "-days", "2", "-subj", "/CN=parlomo test", "-addext",
                                "subjectAltName=IP:127.0.0.1", "-keyout", (certificates / "key.pem").string(), "-out",
                                (certificates / "cert.pem").string()},
                               &status);
    ASSERT_EQ(status, 0) << "openssl could not make a certificate";
    const std::string version_file = SignedByMaker("2.0");
    testsupport::LoopbackHttpServer secure((certificates / "cert.pem").string(), (certificates / "key.pem").string());
    std::atomic<int> installer_requests{0};
    secure.routes().Get("/update/beta/update.txt", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(version_file, "text/plain");
    });
    secure.routes().Get("/download/ParlomoGEN.exe", [&](const httplib::Request&, httplib::Response& res) {
        ++installer_requests;
        // Redirects to the same path on the plain-http service from SetUp.
        res.set_redirect(base_ + "/download/ParlomoGEN.exe");
    });
    secure.Start();
    DownloadLimits limits;
    // Lets the download trust the self-signed certificate.
    limits.trusted_certificates = (certificates / "cert.pem").string();
    ASSERT_NO_FATAL_FAILURE(Check(true, Settings("1.0", "https://127.0.0.1:" + std::to_string(secure.port())), limits));
    // Exactly one installer request: the redirect was received but not followed over http.
    EXPECT_EQ(installer_requests.load(), 1) << "the version file came over https, the installer was asked for";
    EXPECT_EQ(Told(), std::vector<std::u16string>{kUpdateDownloadFailedMessage});
    EXPECT_EQ(Asked(), std::vector<std::u16string>{});
    EXPECT_FALSE(fs::exists(program() / kInstallerName));
    EXPECT_FALSE(StartedAnything());
}

}  // namespace
}  // namespace parlomo
