#pragma once
// The HTTP side: 127.0.0.1 only, POST /recognise and /ConfirmResult. Requests run on the HTTP library's
// worker threads; each is logged by path and outcome, never with the words heard.
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "outside/cloud_service/confirm_result.h"
#include "outside/cloud_service/recognise.h"

namespace cloud {

class CloudServer {
public:
    // `recognise` and `confirm` must outlive the server.
    CloudServer(RecogniseEndpoint* recognise, const ConfirmEndpoint* confirm, size_t max_body);
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;

    // Binds 127.0.0.1:`port` (0 picks a free one). False with the cause in `error`.
    bool Bind(int port, std::string* error);
    int port() const { return port_; }

    // Serves until Stop; returns false when serving failed.
    bool Serve();
    // Ends Serve from any thread, also one that has not begun serving yet; requests being
    // answered finish first.
    void Stop();

private:
    void AddRoutes(size_t max_body);

    RecogniseEndpoint* recognise_;
    const ConfirmEndpoint* confirm_;
    httplib::Server server_;
    int port_ = 0;
    std::atomic<bool> serving_{false};
    std::atomic<bool> stop_requested_{false};
};

}  // namespace cloud
