#include "outside/cloud_service/cloud_server.h"

#include <glog/logging.h>

#include <chrono>
#include <thread>

#include "outside/cloud_service/raw_body_route.h"
#include "outside/cloud_service/reply_xml.h"

namespace cloud {
namespace {

constexpr char kXml[] = "text/xml; charset=utf-8";
constexpr size_t kWorkers = 64;

}  // namespace

CloudServer::CloudServer(RecogniseEndpoint* recognise, const ConfirmEndpoint* confirm, size_t max_body)
    : recognise_(recognise), confirm_(confirm) {
    AddRoutes(max_body);
}

bool CloudServer::Bind(int port, std::string* error) {
    if (port == 0) {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ < 0) port_ = 0;
    } else if (server_.bind_to_port("127.0.0.1", port)) {
        port_ = port;
    }
    if (port_ == 0) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " (taken?)";
        return false;
    }
    return true;
}

void CloudServer::AddRoutes(size_t max_body) {
    server_.set_payload_max_length(max_body);
    // The library gives each connection a worker until the client closes it or it idles
    // out, and the engine keeps its connections open between pieces: with too few workers,
    // a new connection waits behind idle ones while a last piece waits for it. Enough
    // workers for several real-time sessions at once, and idle connections closed soon.
    server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server_.set_keep_alive_timeout(2);
    // A client that stops sending mid-body is dropped instead of holding a worker.
    server_.set_read_timeout(10, 0);
    server_.set_write_timeout(10, 0);

    AddRawBodyRoute(&server_,
                    {"/recognise", "recognise", res_code::kAudioInvalid, "a multipart body, audio is sent raw"},
                    [this](const httplib::Request& request, const std::string& body) {
                        const std::string app_key = request.get_header_value("x-app-key");
                        const std::string request_date = request.get_header_value("x-request-date");
                        const std::string session_key = request.get_header_value("x-session-key");
                        const std::string task_config = request.get_header_value("x-task-config");
                        return recognise_->Answer({app_key, request_date, session_key, task_config, body},
                                                  std::chrono::system_clock::now());
                    });
    AddRawBodyRoute(&server_,
                    {"/ConfirmResult", "confirm", res_code::kConfirmBodyInvalid,
                     "a multipart body, the fields are sent as text"},
                    [this](const httplib::Request& request, const std::string& body) {
                        const std::string app_key = request.get_header_value("x-app-key");
                        const std::string request_date = request.get_header_value("x-request-date");
                        const std::string session_key = request.get_header_value("x-session-key");
                        return confirm_->Answer({app_key, request_date, session_key, body},
                                                std::chrono::system_clock::now());
                    });

    server_.set_exception_handler([](const httplib::Request& request, httplib::Response& response,
                                     std::exception_ptr failure) {
        std::string what = "unknown exception";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        LOG(ERROR) << request.method << " " << request.path << " failed: " << what;
        response.status = 500;
        response.set_content(ErrorReply("InternalError"), kXml);
    });
    server_.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        LOG(INFO) << request.remote_addr << " " << request.method << " " << request.path << " -> "
                  << response.status;
    });
}

bool CloudServer::Serve() {
    serving_ = true;
    bool served = stop_requested_ || server_.listen_after_bind();
    serving_ = false;
    return served;
}

void CloudServer::Stop() {
    stop_requested_ = true;
    // The library ignores a stop that comes before its loop runs: wait for the loop of a
    // Serve that has begun (or for that Serve to fail).
    while (serving_ && !server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
}

}  // namespace cloud
