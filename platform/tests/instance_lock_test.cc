// The one-copy-per-user lock between real processes.
#include "platform/instance_lock.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/fakes/fake_instance_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace parlomo {
namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::ReadFile;
using testsupport::RunAndCapture;
using testsupport::TempDir;
using testsupport::WaitUntil;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A private runtime folder, so that a running copy of the program is not disturbed.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) old_runtime_ = old;
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    }
    void TearDown() override {
        if (old_runtime_)
            setenv("XDG_RUNTIME_DIR", old_runtime_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // Starts a process that takes the lock and holds it; returns once it holds it.
    std::unique_ptr<ChildProcess> StartHolder(const std::string& name) {
        auto output = (out_dir_ / ("holder-" + name)).string();
        auto holder = std::make_unique<ChildProcess>(
            std::vector<std::string>{"./platform_probe", "lock", name, "60000"},
            std::vector<std::string>{}, output);
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(output) == "acquired\n"; }));
        return holder;
    }

    TempDir runtime_;
    TempDir out_dir_;
    std::optional<std::string> old_runtime_;
};

TEST_F(InstanceLockTest, SecondProcessIsToldAlreadyRunning) {
    auto holder = StartHolder(kInstanceLockName);

    int status = -1;
    EXPECT_EQ(RunAndCapture({"./platform_probe", "lock", kInstanceLockName}, &status),
              "already running: Parlomo is already running\n");
    EXPECT_EQ(status, 1);

    auto lock = MakeInstanceLock();
    SysStatus cause;
    EXPECT_EQ(lock->Acquire(kInstanceLockName, &cause), InstanceLockResult::AlreadyRunning);
    EXPECT_FALSE(cause.ok);

    // Another name is another lock.
    EXPECT_EQ(MakeInstanceLock()->Acquire("ParlomoOther"), InstanceLockResult::Acquired);
}

TEST_F(InstanceLockTest, KilledHolderReleasesTheLock) {
    auto holder = StartHolder(kInstanceLockName);
    kill(holder->pid(), SIGKILL);
    holder->wait(std::chrono::seconds(5));

    auto lock = MakeInstanceLock();
    ASSERT_EQ(lock->Acquire(kInstanceLockName), InstanceLockResult::Acquired);
    EXPECT_EQ(lock->Acquire(kInstanceLockName), InstanceLockResult::Acquired) << "held: still ours";

    // Held by this process now; programs it starts do not inherit it (close-on-exec), and
    // it goes when the object goes.
    int status = -1;
    EXPECT_EQ(RunAndCapture({"./platform_probe", "lock", kInstanceLockName}, &status).substr(0, 15),
              "already running");
    lock.reset();
    EXPECT_EQ(RunAndCapture({"./platform_probe", "lock", kInstanceLockName}, &status), "acquired\n");
}

TEST_F(InstanceLockTest, UnsafeFallbackFolderIsRefused) {
    // Without a runtime folder the lock lives in $TMPDIR/parlomo-<uid>; a private $TMPDIR
    // keeps this test away from the real one.
    unsetenv("XDG_RUNTIME_DIR");
    TempDir tmp;
    const char* old_tmp = std::getenv("TMPDIR");
    std::optional<std::string> saved_tmp = old_tmp ? std::optional<std::string>(old_tmp) : std::nullopt;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    const std::string fallback = (tmp / ("parlomo-" + std::to_string(getuid()))).string();

    SysStatus cause;
    EXPECT_EQ(MakeInstanceLock()->Acquire("Parlomo", &cause), InstanceLockResult::Acquired) << cause.message;
    struct stat st;
    ASSERT_EQ(stat(fallback.c_str(), &st), 0) << "created on first use";
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chmod(fallback.c_str(), 0777);  // as if someone had prepared it to catch our lock
    EXPECT_EQ(MakeInstanceLock()->Acquire("Parlomo", &cause), InstanceLockResult::Failed);
    EXPECT_EQ(cause.error_code, EPERM) << cause.message;

    if (saved_tmp)
        setenv("TMPDIR", saved_tmp->c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(FakeInstanceLock, AnswersAsTold) {
    FakeInstanceLock lock(InstanceLockResult::AlreadyRunning);
    SysStatus cause;
    EXPECT_EQ(lock.Acquire("Parlomo", &cause), InstanceLockResult::AlreadyRunning);
    EXPECT_EQ(lock.requested_name(), "Parlomo");
    EXPECT_FALSE(cause.ok);
}

}  // namespace
}  // namespace parlomo
