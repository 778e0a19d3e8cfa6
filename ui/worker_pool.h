#pragma once
// Short-lived worker threads that belong to one owner (a window, a service client): work
// that waits (the network, another process) runs here, never on the UI thread.
//
//   ui::WorkerPool workers;
//   workers.Start([](std::stop_token stop) {
//       TcpClient client(...);
//       std::stop_callback interrupt(stop, [&] { client.Interrupt(); });
//       ...
//   });
//
// Each worker is given a stop token. StopAndJoin (and the destructor) asks every running
// worker to stop and then waits for all of them, so no worker outlives its owner: work that
// can wait long must end soon after its token is triggered (interrupt its socket, check the
// token between steps). Finished threads are joined as new ones start.
//
// Threads: Start and WaitIdle from any thread; StopAndJoin from the owner, never from one
// of its own workers.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ui {

class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `work` on a new thread. False, and `work` does not run, once StopAndJoin began
    // or when no thread can be created (logged). An exception escaping `work` is logged.
    bool Start(std::function<void(std::stop_token)> work);

    // Asks every worker to stop, waits until all have ended, and refuses new ones.
    void StopAndJoin();

    // Waits until no worker runs; false when `timeout` passed first.
    bool WaitIdle(std::chrono::milliseconds timeout);

    // Workers started and not yet ended.
    int Running() const;

private:
    struct Worker {
        std::jthread thread;
        bool ended = false;
    };
    void JoinEnded();  // mutex_ held

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::list<Worker> workers_;
    int running_ = 0;
    bool stopping_ = false;
};

}  // namespace ui
