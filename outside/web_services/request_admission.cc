#include "outside/web_services/request_admission.h"

#include <cctype>

namespace web {
namespace {

// The content types a form can send, so a page sends them to any address without asking.
constexpr std::string_view kFormTypes[] = {"application/x-www-form-urlencoded", "multipart/form-data", "text/plain"};

bool MayHaveBody(std::string_view method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

}  // namespace

std::string MediaType(std::string_view content_type) {
    const size_t end = content_type.find(';');
    std::string_view type = content_type.substr(0, end);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    std::string lower;
    lower.reserve(type.size());
    for (char c : type) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool PageMaySend(std::optional<std::string_view> content_type) {
    // A page's fetch of a body without a type sends none.
    if (!content_type) return true;
    const std::string type = MediaType(*content_type);
    for (std::string_view form : kFormTypes)
        if (type == form) return true;
    return false;
}

RequestVerdict CheckRequest(const RequestFacts& request, std::string* cause) {
    // Only a browser sends Origin on its own; whatever page it names, it is not the user asking.
    if (request.origin) {
        *cause = "it carries an Origin header: a web page sent it";
        return RequestVerdict::kFromPage;
    }
    if (request.client_header && *request.client_header == kClientHeaderValue) return RequestVerdict::kAccepted;
    if (MayHaveBody(request.method) && PageMaySend(request.content_type)) {
        *cause = request.content_type ? "a " + std::string(request.method) + " of " + MediaType(*request.content_type)
                                      : "a " + std::string(request.method) + " without a content type";
        *cause += " and no " + std::string(kClientHeader) + " header: a web page may have sent it";
        return RequestVerdict::kFormContentType;
    }
    if (request.endpoint) {
        *cause = "no " + std::string(kClientHeader) + " header: a web page may have sent it";
        return RequestVerdict::kNoClientHeader;
    }
    return RequestVerdict::kAccepted;
}

}  // namespace web
