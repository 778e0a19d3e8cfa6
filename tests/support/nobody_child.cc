/*
 * NobodyChild forks a child that drops to user nobody and then runs body. Wait polls for the
 * child's end without blocking. The destructor kills and reaps any child Wait has not yet reaped.
 */
#include "tests/support/nobody_child.h"

#include "tests/support/wait_until.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

bool RunningAsRoot() { return geteuid() == 0; }

NobodyChild::NobodyChild(const std::function<int()>& body) {
    pid_ = fork();
    if (pid_ == 0) {
        // Supplementary groups and the group id must change while the child is still root, before
        // setuid gives up that right. Any failure exits with kNotNobody.
        if (setgroups(0, nullptr) != 0 || setgid(kNobodyUser) != 0 || setuid(kNobodyUser) != 0) _exit(kNotNobody);
        _exit(body());
    }
}

NobodyChild::~NobodyChild() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

int NobodyChild::Wait(std::chrono::milliseconds bound) {
    if (pid_ <= 0) return -1;
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, bound)) return -1;
    // Once the child is reaped, pid_ is cleared so the destructor neither kills nor waits again.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testsupport
