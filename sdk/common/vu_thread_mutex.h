#pragma once
// The SDK's lock: re-entrant, so that a method holding it may call another that takes it.
// Lock and Unlock are virtual so that a test or a platform port can stand in its own.
#include <mutex>

class CVuThreadMutex {
public:
    CVuThreadMutex() = default;
    virtual ~CVuThreadMutex() = default;
    CVuThreadMutex(const CVuThreadMutex&) = delete;
    CVuThreadMutex& operator=(const CVuThreadMutex&) = delete;

    virtual void Lock() { mutex_.lock(); }
    virtual void Unlock() { mutex_.unlock(); }

    // So that std::lock_guard and std::unique_lock accept it.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a CVuThreadMutex for the life of a scope.
class CVuAutoLock {
public:
    explicit CVuAutoLock(CVuThreadMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~CVuAutoLock() { mutex_.Unlock(); }
    CVuAutoLock(const CVuAutoLock&) = delete;
    CVuAutoLock& operator=(const CVuAutoLock&) = delete;

private:
    CVuThreadMutex& mutex_;
};
