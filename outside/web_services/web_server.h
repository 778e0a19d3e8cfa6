#pragma once
// The HTTP side: 127.0.0.1 only, the translation, question-answer and report endpoints
// (GET or POST, values in the query or a form body), and the static files of --files
// under "/". Every request is logged with its outcome. Requests run on the HTTP library's
// worker threads; only the report endpoints keep anything, in the report store.
//
// Served for the user the server runs as only: a connection from another user's process
// (or one whose user cannot be told) is cut unanswered, and a request a web page may have
// made is refused (request_admission.h), before anything of the request is looked at.
#include <httplib.h>
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>

#include "outside/web_services/report_store.h"
#include "outside/web_services/translator.h"
#include "outside/web_services/web_options.h"

namespace web {

struct WebSettings {
    TranslationAccount account;
    std::string engine_id;
    std::filesystem::path files;  // empty: none
};

class WebServer {
public:
    // `translator` and `store` must outlive the server.
    WebServer(WebSettings settings, Translator* translator, ReportStore* store);
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds 127.0.0.1:`port` (0 picks a free one) and prepares the routes. A port another
    // socket listens on is refused, also one of this user; one that holds only connections
    // of an earlier server waiting out their close (TIME_WAIT) is taken. False with the
    // cause in `error` (port taken, files folder missing).
    bool Bind(int port, std::string* error);
    int port() const { return port_; }

    // Serves until Stop; returns false when serving failed.
    bool Serve();
    // Ends Serve from any thread, also one that has not begun serving yet; connections
    // being answered finish first.
    void Stop();

private:
    void AddRoutes();
    // Whether the request's connection and the request may be served; logs a refusal and
    // fills `response` for it.
    bool Admitted(const httplib::Request& request, httplib::Response& response);

    const WebSettings settings_;
    Translator* translator_;
    ReportStore* store_;
    const uid_t user_;
    std::set<std::string> endpoint_paths_;  // written before serving, only read after
    httplib::Server server_;
    int port_ = 0;
    std::atomic<bool> serving_{false};
    std::atomic<bool> stop_requested_{false};
};

}  // namespace web
