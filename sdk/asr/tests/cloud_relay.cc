#include "sdk/asr/tests/cloud_relay.h"

#include <chrono>
#include <strings.h>

namespace sdktest {

namespace {

// What the service reads of a request: the signed x- headers and the body's type.
httplib::Headers ForwardedHeaders(const httplib::Request& request) {
    httplib::Headers headers;
    for (const auto& [name, value] : request.headers) {
        if (name.size() > 2 && strncasecmp(name.c_str(), "x-", 2) == 0) {
            headers.emplace(name, value);
        }
    }
    return headers;
}

// One-shot requests carry index=-1, the last piece of a real-time utterance its negated
// number; the other pieces a positive one.
bool AsksForFinalReply(const httplib::Request& request) {
    const std::string config = "," + request.get_header_value("x-task-config");
    return config.find(",index=-") != std::string::npos;
}

std::string Rescored(std::string body, unsigned score) {
    const std::string zero = "<Score>0</Score>";
    const std::string given = "<Score>" + std::to_string(score) + "</Score>";
    for (size_t at = body.find(zero); at != std::string::npos; at = body.find(zero, at)) {
        body.replace(at, zero.size(), given);
        at += given.size();
    }
    return body;
}

}  // namespace

CloudRelay::CloudRelay(int service_port, RelayBehaviour behaviour)
    : service_port_(service_port),
      behaviour_(behaviour),
      server_(std::make_unique<testsupport::LoopbackHttpServer>()) {
    // The engine sends the pieces of an utterance at once and keeps its connections open;
    // each open connection takes one of the server's threads.
    server_->routes().new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_->routes().Post("/recognise",
                           [this](const httplib::Request& request, httplib::Response& response) {
                               Relay(request, response);
                           });
    server_->Start();
}

CloudRelay::~CloudRelay() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    ending_.notify_all();
    server_.reset();  // waits for the handlers, which no longer wait
}

std::string CloudRelay::Url() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }

int CloudRelay::Forwarded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return forwarded_;
}

void CloudRelay::Relay(const httplib::Request& request, httplib::Response& response) {
    httplib::Client service("127.0.0.1", service_port_);
    service.set_connection_timeout(60);
    service.set_read_timeout(120);
    httplib::Result reply = service.Post("/recognise", ForwardedHeaders(request), request.body,
                                         request.get_header_value("Content-Type"));
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++forwarded_;
        if (!AsksForFinalReply(request)) {
            // passed on at once
        } else if (behaviour_.hold) {
            ending_.wait(lock, [this] { return ended_; });
        } else if (behaviour_.delay_ms > 0) {
            ending_.wait_for(lock, std::chrono::milliseconds(behaviour_.delay_ms),
                             [this] { return ended_; });
        }
    }
    if (!reply) {
        response.status = 502;
        return;
    }
    response.status = reply->status;
    const std::string body =
        behaviour_.score != 0 ? Rescored(reply->body, behaviour_.score) : reply->body;
    response.set_content(body, reply->get_header_value("Content-Type"));
}

}  // namespace sdktest
