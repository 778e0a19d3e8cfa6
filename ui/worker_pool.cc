#include "ui/worker_pool.h"

#include <exception>
#include <system_error>

#include <glog/logging.h>

namespace ui {

WorkerPool::~WorkerPool() { StopAndJoin(); }

bool WorkerPool::Start(std::function<void(std::stop_token)> work) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        LOG(WARNING) << "ui: a worker was not started: its owner is closing";
        return false;
    }
    JoinEnded();
    auto worker = workers_.emplace(workers_.end());
    ++running_;
    try {
        worker->thread = std::jthread([this, worker, work = std::move(work)](std::stop_token stop) {
            try {
                work(stop);
            } catch (const std::exception& e) {
                LOG(ERROR) << "ui: a worker failed: " << e.what();
            } catch (...) {
                LOG(ERROR) << "ui: a worker failed with an unknown exception";
            }
            std::lock_guard done(mutex_);
            worker->ended = true;
            --running_;
            idle_.notify_all();
        });
    } catch (const std::system_error& e) {
        LOG(ERROR) << "ui: cannot start a worker thread: " << e.what();
        workers_.erase(worker);
        --running_;
        return false;
    }
    return true;
}

void WorkerPool::JoinEnded() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (!it->ended) {
            ++it;
            continue;
        }
        // It has only its last statement left to run: this join is short.
        it->thread.join();
        it = workers_.erase(it);
    }
}

void WorkerPool::StopAndJoin() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Worker& worker : workers_) worker.thread.request_stop();
    }
    // Join outside the lock: the workers take it to say they ended. The list itself is
    // only changed under the lock, and no new worker joins it once stopping_ is set.
    for (Worker& worker : workers_) {
        if (worker.thread.joinable()) worker.thread.join();
    }
    std::lock_guard lock(mutex_);
    workers_.clear();
}

bool WorkerPool::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

int WorkerPool::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

}  // namespace ui
