#include "outside/cloud_service/raw_body_route.h"

#include <glog/logging.h>

#include <utility>

#include "outside/cloud_service/reply_xml.h"

namespace cloud {
namespace {

constexpr char kXml[] = "text/xml; charset=utf-8";

}  // namespace

void AddRawBodyRoute(httplib::Server* server, const RawBodyRoute& route, RawBodyAnswer answer) {
    server->Post(route.path, [route, answer = std::move(answer)](const httplib::Request& request,
                                                                 httplib::Response& response,
                                                                 const httplib::ContentReader& read_body) {
        RecogniseReply reply;
        if (request.is_multipart_form_data()) {
            // Read to the end all the same, or its bytes would be taken for the next request.
            read_body([](const httplib::MultipartFormData&) { return true; },
                      [](const char*, size_t) { return true; });
            reply = {ErrorReply(route.refusal), std::string(route.refusal) + ": " + route.multipart_cause};
        } else {
            std::string body;
            const bool whole = read_body([&body](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
            if (!whole) {
                // The library has set the status: 413 over the limit (the body is skipped),
                // 400 when the client left before its body ended (nobody reads the answer).
                LOG(INFO) << route.log_name << " " << request.remote_addr << ": body refused after " << body.size()
                          << " bytes, status " << response.status;
                response.set_content(ErrorReply(route.refusal), kXml);
                return;
            }
            reply = answer(request, body);
        }
        LOG(INFO) << route.log_name << " " << request.remote_addr << ": " << reply.log_line;
        response.set_content(reply.xml, kXml);
    });
}

}  // namespace cloud
