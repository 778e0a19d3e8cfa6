#pragma once
// Worker threads that belong to one owner (a window, a service client): work that waits
// (the network, another process) runs here, never on the UI thread.
//
//   ui::WorkerPool workers;
//   workers.Start([](std::stop_token stop) {
//       TcpClient client(...);
//       std::stop_callback interrupt(stop, [&] { client.Interrupt(); });
//       ...
//   });
//
// Each piece of work is given a stop token. StopAndJoin (and the destructor) asks every
// running piece to stop and then waits for all threads, so no worker outlives its owner:
// work that can wait long must end soon after its token is triggered (interrupt its
// socket, check the token between steps).
//
// A thread that finished its work waits a while for the next piece before it ends. Work
// handed to a waiting thread starts at once, where a new thread would queue behind
// whatever keeps the processor busy (on a loaded machine that is milliseconds on the
// key-up path). Pieces of work run in parallel: a new thread starts when none waits.
//
// Threads: Start, WaitIdle and Running from any thread; StopAndJoin from the owner, never
// from inside a piece of work.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ui {

class WorkerPool {
public:
    // `keep_idle`: how long a thread without work waits for more before it ends.
    explicit WorkerPool(std::chrono::milliseconds keep_idle = std::chrono::seconds(60)) : keep_idle_(keep_idle) {}
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `work` on a worker thread. False, and `work` does not run, once StopAndJoin
    // began or when no thread can be created (logged). An exception escaping `work` is
    // logged.
    bool Start(std::function<void(std::stop_token)> work);

    // Asks every running piece of work to stop, waits until all threads have ended, and
    // refuses new work. Work queued and not yet begun is dropped.
    void StopAndJoin();

    // Waits until no work runs or waits to run; false when `timeout` passed first.
    bool WaitIdle(std::chrono::milliseconds timeout);

    // Pieces of work started and not yet ended.
    int Running() const;

private:
    struct Task {
        std::function<void(std::stop_token)> work;
        std::stop_source stop;
    };
    struct Worker {
        std::thread thread;
        bool ended = false;
    };
    void Serve(std::list<Worker>::iterator self);
    void JoinEnded();  // mutex_ held

    const std::chrono::milliseconds keep_idle_;
    mutable std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable idle_;
    std::deque<Task> queue_;
    std::list<std::stop_source> running_stops_;
    std::list<Worker> workers_;
    int waiting_threads_ = 0;
    int running_ = 0;  // queued + running pieces of work
    bool stopping_ = false;
};

}  // namespace ui
