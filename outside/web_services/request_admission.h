#pragma once
// Which requests the web services answer: those of Parlomo and of the user's own tools,
// never those a web page in the user's browser makes. Any page may send requests to
// 127.0.0.1 without asking (a form, an image, fetch in no-cors mode); the browser marks them
// with an Origin header, or can only give them a content type of the three a form can send,
// or no custom header at all. A page can add a header of its own only after a preflight
// request, which these services never allow, so Parlomo marks its requests with one.
//
// Files (--files, GET and HEAD) are the update site: they carry nothing of the user's and
// are read without the header, but a page is refused them too.
//
// Pure functions of the request's header values, safe from any thread.
#include <optional>
#include <string>
#include <string_view>

namespace web {

// The header Parlomo sends with every request to the endpoints, and its value.
inline constexpr char kClientHeader[] = "X-Parlomo";
inline constexpr char kClientHeaderValue[] = "1";

// What is known of one request: the values of its headers (nullopt when absent).
struct RequestFacts {
    std::string_view method;  // "GET", "POST", ...
    bool endpoint = false;    // translation, question-answer or a report; false: a file
    std::optional<std::string_view> origin;
    std::optional<std::string_view> content_type;
    std::optional<std::string_view> client_header;
};

enum class RequestVerdict {
    kAccepted,
    kFromPage,           // an Origin header, of any value
    kFormContentType,    // a body of a kind a page sends without asking, and no client header
    kNoClientHeader,     // an endpoint asked without the client header
};

// Decides on one request; anything but kAccepted comes with `*cause` naming what gave it
// away (the header's name, never its value beyond a short quoted start).
RequestVerdict CheckRequest(const RequestFacts& request, std::string* cause);

// The media type of a Content-Type value in lower case, without parameters or the spaces
// around it: "Text/Plain ; charset=utf-8" is "text/plain".
std::string MediaType(std::string_view content_type);

// Whether a page may send a body of `content_type` (absent: none given) without a preflight.
bool PageMaySend(std::optional<std::string_view> content_type);

}  // namespace web
