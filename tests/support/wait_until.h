#pragma once
// Polling helpers for tests that wait on another process or thread.
#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Calls `condition` every 20 ms until it is true or `timeout` passes; returns its last value.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// True once something accepts TCP connections on 127.0.0.1:`port`.
bool TcpPortOpen(int port);

// True when nothing accepts connections on 127.0.0.1:`port` within `timeout`.
inline bool WaitForPortFree(int port, std::chrono::milliseconds timeout) {
    return WaitUntil([port] { return !TcpPortOpen(port); }, timeout);
}

}  // namespace testsupport
