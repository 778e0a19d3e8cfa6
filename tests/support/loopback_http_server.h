#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 for the suites: cpp-httplib serving on a thread
// of its own, on a port the system picks.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace testsupport {

class LoopbackHttpServer {
public:
    // Plain HTTP.
    LoopbackHttpServer();
    // HTTPS with a PEM certificate and its key.
    LoopbackHttpServer(const std::string& certificate_file, const std::string& key_file);
    // Stops serving and waits for the thread. Handlers still running must be able to end.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Where the test adds its handlers, before Start().
    httplib::Server& routes() { return *server_; }

    // Binds, serves, and returns once the server has answered a request of its own, so
    // that it is known to be serving (and can be stopped). Throws std::runtime_error when
    // it cannot bind or does not answer.
    void Start();

    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>" (https for an HTTPS server).
    std::u16string Url(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> server_;
    bool https_ = false;
    int port_ = -1;
    std::thread thread_;
};

}  // namespace testsupport
