#pragma once
// A scripted HTTP server on 127.0.0.1 that works on the bytes: it records each request as it
// arrived (header lines in their order) and answers with a fixed byte string, which may be a
// broken reply, or holds the connection without answering until the client gives up.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cloudtest {

class RawHttpServer {
public:
    // `reply` is written as it is after each whole request; `silent` answers nothing.
    RawHttpServer(std::string reply, bool silent);
    // Stops accepting, drops open connections and waits for the thread.
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const { return port_; }
    std::vector<std::string> requests() const;

private:
    void Serve();
    // Reads one request (headers and Content-Length bytes); false when the stop came first
    // or the client left.
    bool ReadRequest(int fd, std::string* request);
    // Waits until `fd` is readable; false when the stop came first.
    bool WaitReadable(int fd);

    std::string reply_;
    bool silent_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = -1;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace cloudtest
