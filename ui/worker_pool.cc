/*
 * A single mutex guards the queue, the counters and the worker list. Start queues a task, then
 * either wakes a waiting thread or spawns a new one. Serve takes tasks until it has been idle for
 * keep_idle_ or the pool stops, and it registers each task's stop source so that StopAndJoin can
 * signal it. Threads that ended are joined by the next Start, or all at once by StopAndJoin.
 */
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
    queue_.push_back(Task{std::move(work), std::stop_source()});
    ++running_;
    // A thread still counted as waiting may already be claimed by an earlier task. With one
    // waiting thread and an empty queue, 1 > 0 wakes it. With one pending task, 1 > 1 fails and a
    // thread is spawned.
    if (waiting_threads_ > static_cast<int>(queue_.size()) - 1) {
        work_ready_.notify_one();
        return true;
    }
    // A list iterator stays valid while other workers are added or erased, so the thread can mark
    // itself ended.
    auto worker = workers_.emplace(workers_.end());
    try {
        worker->thread = std::thread([this, worker] { Serve(worker); });
    } catch (const std::system_error& e) {
        LOG(ERROR) << "ui: cannot start a worker thread: " << e.what();
        // The rollback undoes each step, so the queue and running_ match the state before the
        // call.
        workers_.erase(worker);
        queue_.pop_back();
        --running_;
        return false;
    }
    return true;
}

void WorkerPool::Serve(std::list<Worker>::iterator self) {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waiting_threads_;
        // With a predicate, wait_for returns false only when the time ran out and no work is
        // queued.
        bool got = work_ready_.wait_for(lock, keep_idle_, [this] { return stopping_ || !queue_.empty(); });
        --waiting_threads_;
        if (stopping_ || !got) break;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        // The copied stop source shares its state with the task's, so StopAndJoin can reach the
        // running work.
        auto stop = running_stops_.insert(running_stops_.end(), task.stop);
        lock.unlock();
        try {
            task.work(task.stop.get_token());
        } catch (const std::exception& e) {
            LOG(ERROR) << "ui: a worker failed: " << e.what();
        } catch (...) {
            LOG(ERROR) << "ui: a worker failed with an unknown exception";
        }
        task = Task();  // what the work captured goes before the pool hears it ended
        lock.lock();
        running_stops_.erase(stop);
        --running_;
        idle_.notify_all();
    }
    // The lock is still held after the loop, so ended is written under mutex_.
    self->ended = true;
}

void WorkerPool::JoinEnded() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (!it->ended) {
            ++it;
            continue;
        }
        // It has only its return left to run: this join is short.
        it->thread.join();
        it = workers_.erase(it);
    }
}

void WorkerPool::StopAndJoin() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Dropped tasks leave the count at once. Running ones stay counted until they end.
        running_ -= static_cast<int>(queue_.size());
        queue_.clear();
        for (std::stop_source& stop : running_stops_) stop.request_stop();
        work_ready_.notify_all();
        idle_.notify_all();
    }
    // Join outside the lock: the threads take it to end. The list itself is only changed
    // under the lock, and no thread joins it once stopping_ is set.
    for (Worker& worker : workers_) {
        if (worker.thread.joinable()) worker.thread.join();
    }
    std::lock_guard lock(mutex_);
    workers_.clear();
}

bool WorkerPool::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is checked under mutex_, so the wait cannot miss a final decrement.
    return idle_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

int WorkerPool::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

}  // namespace ui
