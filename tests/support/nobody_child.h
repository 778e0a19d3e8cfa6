#pragma once
// A forked child process that becomes the user nobody and then runs `body`, for tests of
// what another user's process can and cannot do. Only root can change its user: callers
// skip their test otherwise (RunningAsRoot).
//
// `body` runs in the child of a possibly multi-threaded test program: it may only make
// plain system calls (sockets, pipes, pause), no allocation behind locks another thread may
// hold. Its return value is the child's exit status.
#include <chrono>
#include <functional>
#include <sys/types.h>

namespace testsupport {

inline constexpr uid_t kNobodyUser = 65534;
// The child's exit status when it could not become nobody.
inline constexpr int kNotNobody = 99;

bool RunningAsRoot();

class NobodyChild {
public:
    explicit NobodyChild(const std::function<int()>& body);
    ~NobodyChild();  // kills and reaps a child that is still there
    NobodyChild(const NobodyChild&) = delete;
    NobodyChild& operator=(const NobodyChild&) = delete;

    bool started() const { return pid_ > 0; }
    // The child's exit status once it has ended on its own (128 + signal when killed), or -1
    // when it is still running after `bound`.
    int Wait(std::chrono::milliseconds bound);

private:
    pid_t pid_ = -1;
};

}  // namespace testsupport
