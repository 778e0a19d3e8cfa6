#pragma once
// Requests from a later start of the program to the one already running ("open your
// menu"), over a local socket in a folder private to the user. The running program
// listens; a later start sends one request word and waits for the answer.
//
// Threads: InstanceRequestServer lives on the UI thread and calls its handler there;
// SendInstanceRequest blocks its caller (a program that has not started its event loop).
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace ui {

class InstanceRequestServer {
public:
    // Handles one request word; true when it was carried out.
    using Handler = std::function<bool(const std::string& request)>;

    InstanceRequestServer();
    ~InstanceRequestServer();
    InstanceRequestServer(const InstanceRequestServer&) = delete;
    InstanceRequestServer& operator=(const InstanceRequestServer&) = delete;

    // Listens at the socket path `path`, replacing a socket left there by a program that
    // ended (call it only while holding the single-instance lock). False with the cause in
    // `error`, or without a Qt application.
    bool Listen(const std::string& path, Handler handler, std::string* error);

private:
    std::unique_ptr<QLocalServer> server_;
};

// Sends `request` to the program listening at `path` and waits up to `timeout` for its
// answer; true when it was carried out. False (cause in `error`) when nothing listens
// there, the program refused it, or it did not answer in time.
bool SendInstanceRequest(const std::string& path, const std::string& request, std::chrono::milliseconds timeout,
                         std::string* error);

}  // namespace ui
