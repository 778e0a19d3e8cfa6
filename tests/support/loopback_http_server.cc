#include "tests/support/loopback_http_server.h"

#include <stdexcept>

namespace testsupport {

LoopbackHttpServer::LoopbackHttpServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackHttpServer::LoopbackHttpServer(const std::string& certificate_file, const std::string& key_file)
    : server_(std::make_unique<httplib::SSLServer>(certificate_file.c_str(), key_file.c_str())), https_(true) {
    if (!server_->is_valid()) throw std::runtime_error("HTTPS server refuses its certificate or key");
}

LoopbackHttpServer::~LoopbackHttpServer() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

void LoopbackHttpServer::Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The listening socket queues the probe until the accept loop runs; its answer (a 404
    // for a path no test serves) says the loop is running. A generous bound: the machine
    // may be busy.
    std::unique_ptr<httplib::Client> probe =
        https_ ? std::make_unique<httplib::Client>("https://127.0.0.1:" + std::to_string(port_))
               : std::make_unique<httplib::Client>("http://127.0.0.1:" + std::to_string(port_));
    probe->enable_server_certificate_verification(false);
    probe->set_connection_timeout(60);
    probe->set_read_timeout(60);
    if (!probe->Get("/serving-probe")) throw std::runtime_error("loopback server does not answer");
}

std::u16string LoopbackHttpServer::Url(const std::string& path) const {
    const std::string url = (https_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
    return std::u16string(url.begin(), url.end());
}

}  // namespace testsupport
