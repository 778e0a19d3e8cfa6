#pragma once
// A bound on the end of the program. Once the user chose to end it, the end must not wait
// for the network, a recognition stop or anything else a worker may be blocked in: the
// teardown asks every worker to stop and joins those that do, and whatever is still
// running when the bound passes is abandoned with the process (nothing is destroyed under
// it: the process ends without running any more destructors).
//
//   {
//       ExitDeadline deadline(kExitLimit, code);
//       ... tear down ...
//   }   // done in time: the watch ends, the program returns as usual
//
// Threads: created and destroyed on one thread; the watch runs on a thread of its own and
// touches nothing but the log.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace parlomo {

class ExitDeadline {
public:
    // Starts the watch: if this object still exists `limit` from now, the log is flushed
    // and the process ends with `exit_code` (std::_Exit).
    ExitDeadline(std::chrono::milliseconds limit, int exit_code);
    // The teardown finished in time: ends the watch.
    ~ExitDeadline();
    ExitDeadline(const ExitDeadline&) = delete;
    ExitDeadline& operator=(const ExitDeadline&) = delete;

private:
    void Watch(std::chrono::milliseconds limit, int exit_code);

    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread watch_;  // last: it uses the fields above
};

}  // namespace parlomo
