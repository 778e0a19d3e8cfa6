/*
 * Bounds the teardown with a watcher thread. The constructor starts Watch, which waits on the
 * condition variable until done_ is set or the limit passes. The destructor sets done_ under the
 * mutex, wakes the watcher and joins it. On a timeout the watcher flushes the log and ends the
 * process at once.
 */
#include "app/shell/exit_deadline.h"

#include "platform/logging.h"

#include <glog/logging.h>

#include <cstdlib>

namespace parlomo {

ExitDeadline::ExitDeadline(std::chrono::milliseconds limit, int exit_code)
    : watch_(&ExitDeadline::Watch, this, limit, exit_code) {}

ExitDeadline::~ExitDeadline() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
    watch_.join();
}

void ExitDeadline::Watch(std::chrono::milliseconds limit, int exit_code) {
    std::unique_lock lock(mutex_);
    // With a predicate, wait_for returns true once done_ is set, which covers a spurious wakeup,
    // and false only when the limit passed with done_ still false.
    if (changed_.wait_for(lock, limit, [this] { return done_; })) return;
    LOG(WARNING) << "the program did not finish ending within " << limit.count()
                 << " ms: what still runs is abandoned, and the program ends now";
    // std::_Exit flushes nothing and runs no destructors, so the log must be written out first.
    FlushLogs();
    std::_Exit(exit_code);
}

}  // namespace parlomo
