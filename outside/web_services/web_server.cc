#include "outside/web_services/web_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <glog/logging.h>

#include <chrono>
#include <thread>

#include "outside/speech_service/peer_admission.h"
#include "outside/web_services/connection_socket.h"
#include "outside/web_services/question_answer.h"
#include "outside/web_services/report_api.h"
#include "outside/web_services/request_admission.h"
#include "outside/web_services/translation_api.h"

namespace web {
namespace {

constexpr char kJson[] = "application/json; charset=utf-8";

// Every caller sends its values in the query; nothing needs a body larger than a query.
constexpr size_t kMaxBody = 64 * 1024;

QueryParams ParamsOf(const httplib::Request& request) {
    QueryParams params;
    for (const auto& [key, value] : request.params) params.emplace(key, value);  // first one kept
    return params;
}

// The HTTP library takes route patterns as regular expressions; the paths are plain text
// ("." in "/feedback.json" is a dot, not any character).
std::string ExactPath(std::string_view path) {
    std::string pattern;
    for (char c : path) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace

WebServer::WebServer(WebSettings settings, Translator* translator, ReportStore* store)
    : settings_(std::move(settings)), translator_(translator), store_(store), user_(geteuid()) {}

bool WebServer::Bind(int port, std::string* error) {
    if (!settings_.files.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(settings_.files, ec)) {
            *error = "the files folder " + settings_.files.string() + " does not exist";
            return false;
        }
        if (!server_.set_mount_point("/", settings_.files.string())) {
            *error = "cannot serve the files of " + settings_.files.string();
            return false;
        }
    }
    AddRoutes();
    // Not the library's default, SO_REUSEPORT, which lets a second server (of any program
    // of this user) share the port and take half its connections. SO_REUSEADDR only lets a
    // restarted server take the port while the last one's connections wait out their close.
    server_.set_socket_options([](socket_t sock) {
        int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    if (port == 0) {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ < 0) port_ = 0;
    } else if (server_.bind_to_port("127.0.0.1", port)) {
        port_ = port;
    }
    if (port_ == 0) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " (taken by another program?)";
        return false;
    }
    return true;
}

bool WebServer::Admitted(const httplib::Request& request, httplib::Response& response) {
    const std::string peer = request.remote_addr + ":" + std::to_string(request.remote_port);
    const int fd = FindConnectionSocket(request.local_addr, request.local_port, request.remote_addr, request.remote_port);
    std::string refusal = "its user cannot be told: this process holds no socket of the connection";
    if (fd >= 0 && speech::AdmitPeer(fd, user_, &refusal) == speech::Admission::kAdmitted) {
        // The library hands out header values as copies: keep them while they are looked at.
        auto header = [&](const char* name) {
            return request.has_header(name) ? std::optional<std::string>(request.get_header_value(name)) : std::nullopt;
        };
        const std::optional<std::string> origin = header("Origin"), type = header("Content-Type"),
                                         client = header(kClientHeader);
        auto view = [](const std::optional<std::string>& value) {
            return value ? std::optional<std::string_view>(*value) : std::nullopt;
        };
        const bool endpoint = endpoint_paths_.count(request.path) != 0;
        std::string cause;
        if (CheckRequest({request.method, endpoint, view(origin), view(type), view(client)}, &cause) ==
            RequestVerdict::kAccepted)
            return true;
        LOG(WARNING) << peer << " " << request.method << " " << request.path << " refused: " << cause;
        response.status = 403;
        response.set_content("{\"error\":\"refused\"}", kJson);
        return false;
    }
    // Another user's process learns nothing, not even that something answers here.
    LOG(WARNING) << peer << ": connection cut unanswered, " << refusal;
    if (fd >= 0) CutConnection(fd);
    response.status = 403;
    return false;
}

void WebServer::AddRoutes() {
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        return Admitted(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                           : httplib::Server::HandlerResponse::Handled;
    });
    server_.set_payload_max_length(kMaxBody);
    server_.set_read_timeout(5, 0);
    server_.set_write_timeout(5, 0);

    auto translate = [this](const httplib::Request& request, httplib::Response& response) {
        TranslateReply reply = AnswerTranslate(ParamsOf(request), settings_.account, translator_);
        LOG(INFO) << "translate: " << reply.log_line;
        response.set_content(reply.body, kJson);
    };
    endpoint_paths_ = {"/api/trans/vip/translate", "/qalu/saapi.json"};
    for (const ReportKind& kind : ReportKinds()) endpoint_paths_.emplace(kind.path);
    server_.Get(ExactPath("/api/trans/vip/translate"), translate);
    server_.Post(ExactPath("/api/trans/vip/translate"), translate);

    auto question = [this](const httplib::Request& request, httplib::Response& response) {
        QaReply reply = AnswerQuestion(ParamsOf(request), settings_.engine_id);
        LOG(INFO) << "question: " << reply.log_line;
        response.set_content(reply.body, kJson);
    };
    server_.Get(ExactPath("/qalu/saapi.json"), question);
    server_.Post(ExactPath("/qalu/saapi.json"), question);

    for (const ReportKind& kind : ReportKinds()) {
        auto report = [this, &kind](const httplib::Request& request, httplib::Response& response) {
            ReportReply reply = AnswerReport(kind, ParamsOf(request), store_);
            LOG(INFO) << kind.name << ": " << reply.log_line;
            response.set_content(reply.body, kJson);
        };
        server_.Get(ExactPath(kind.path), report);
        server_.Post(ExactPath(kind.path), report);
    }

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
    });
    // Only the path: queries carry signatures and the user's words.
    server_.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        LOG(INFO) << request.remote_addr << " " << request.method << " " << request.path << " -> "
                  << response.status;
    });
}

bool WebServer::Serve() {
    serving_ = true;
    bool served = stop_requested_ || server_.listen_after_bind();
    serving_ = false;
    return served;
}

void WebServer::Stop() {
    stop_requested_ = true;
    // The library ignores a stop that comes before its loop runs: wait for the loop of a
    // Serve that has begun (or for that Serve to fail).
    while (serving_ && !server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
}

}  // namespace web
