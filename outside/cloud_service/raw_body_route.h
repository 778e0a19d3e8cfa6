#pragma once
// POST routes whose body is read raw. The engine posts audio and confirmations without
// naming their type, so they arrive as forms, which the HTTP library would cap at a few
// kilobytes and parse; reading the body here keeps only the server's overall limit.
#include <httplib.h>

#include <functional>
#include <string>

#include "outside/cloud_service/recognise.h"

namespace cloud {

struct RawBodyRoute {
    const char* path;             // "/recognise"
    const char* log_name;         // the log lines' first word
    const char* refusal;          // the ResCode of a body that cannot be taken
    const char* multipart_cause;  // why a multipart body is not taken, for the log
};

// Called on the library's worker threads with the whole body.
using RawBodyAnswer = std::function<RecogniseReply(const httplib::Request& request, const std::string& body)>;

void AddRawBodyRoute(httplib::Server* server, const RawBodyRoute& route, RawBodyAnswer answer);

}  // namespace cloud
