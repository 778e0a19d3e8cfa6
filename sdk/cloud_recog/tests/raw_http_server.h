#pragma once
// A scripted HTTP server on 127.0.0.1 that works on the bytes: it records each request as it
// arrived (header lines in their order) and answers with a fixed byte string, which may be a
// broken reply, or holds the connection without answering until the client gives up, or
// resets it. Each connection follows the next move of a script.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cloudtest {

class RawHttpServer {
public:
    enum class Move {
        kAnswer,  // after the whole request, writes the reply and closes
        kHold,    // after the whole request, answers nothing until the client hangs up
        kReset,   // after the whole request, resets the connection (RST, not FIN)
        kBlurt,   // as soon as the client's first bytes arrive (a TLS hello, say), writes
                  // the reply and closes
    };

    // `reply` is written as it is after each whole request; `silent` answers nothing.
    RawHttpServer(std::string reply, bool silent);
    // Connection i gets moves[i], the last move repeating. A server made with `listening`
    // false has its port bound but refuses connections until Listen().
    RawHttpServer(std::string reply, std::vector<Move> moves, bool listening = true);
    // Stops accepting, drops open connections and waits for the thread.
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    void Listen();
    int port() const { return port_; }
    // What each accepted connection sent (the whole request, or the first bytes for kBlurt).
    std::vector<std::string> requests() const;

private:
    void Serve();
    // Reads one request (headers and Content-Length bytes); false when the stop came first
    // or the client left.
    bool ReadRequest(int fd, std::string* request);
    // Waits until `fd` is readable; false when the stop came first.
    bool WaitReadable(int fd);

    std::string reply_;
    std::vector<Move> moves_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = -1;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace cloudtest
