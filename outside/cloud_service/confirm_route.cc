/*
 * Registers POST /ConfirmResult with a content reader, so the body arrives in pieces and is
 * gathered here raw. A multipart body is drained and refused. A plain body is appended whole, then
 * handed with the three signature headers to ConfirmEndpoint::Answer. Answer's XML becomes the
 * reply, and its log line is logged with the client address.
 */
#include "outside/cloud_service/confirm_route.h"

#include <glog/logging.h>

#include <chrono>
#include <string>

#include "outside/cloud_service/reply_xml.h"

namespace cloud {
namespace {

constexpr char kXml[] = "text/xml; charset=utf-8";

}  // namespace

void AddConfirmRoute(httplib::Server* server, const ConfirmEndpoint* confirm) {
    server->Post("/ConfirmResult", [confirm](const httplib::Request& request, httplib::Response& response,
                                            const httplib::ContentReader& read_body) {
        RecogniseReply reply;
        if (request.is_multipart_form_data()) {
            // Read to the end all the same, or its bytes would be taken for the next request.
            read_body([](const httplib::MultipartFormData&) { return true; },
                      [](const char*, size_t) { return true; });
            reply = {ErrorReply(res_code::kConfirmBodyInvalid),
                     std::string(res_code::kConfirmBodyInvalid) + ": a multipart body, the fields are sent as text"};
        } else {
            std::string body;
            const bool whole = read_body([&body](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
            // Returns before Answer, so no signature check runs. The reply keeps the library's
            // status and carries the ConfirmBodyInvalid XML.
            if (!whole) {
                // The library has set the status (413 over the limit, 400 for a client gone).
                LOG(INFO) << "confirm " << request.remote_addr << ": body refused after " << body.size()
                          << " bytes, status " << response.status;
                response.set_content(ErrorReply(res_code::kConfirmBodyInvalid), kXml);
                return;
            }
            // A missing header reads as an empty string. These locals and `body` outlive the
            // Answer call that views them through ConfirmRequest.
            const std::string app_key = request.get_header_value("x-app-key");
            const std::string request_date = request.get_header_value("x-request-date");
            const std::string session_key = request.get_header_value("x-session-key");
            reply = confirm->Answer({app_key, request_date, session_key, body}, std::chrono::system_clock::now());
        }
        LOG(INFO) << "confirm " << request.remote_addr << ": " << reply.log_line;
        response.set_content(reply.xml, kXml);
    });
}

}  // namespace cloud
