#pragma once
// The program's one web request: a POST to a web service, its reply as narrow text.
#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

namespace parlomo {

// Why a request failed, for callers that tell the user more than "no answer".
enum class PostFailure {
    None,                  // the request succeeded
    Failed,                // no answer, a status outside 200 to 299, a cut or oversized reply
    ServiceOfAnotherUser,  // the loopback service that answered runs as another user: nothing was sent
    ServiceOwnerUnknown,   // who runs the loopback service could not be told: nothing was sent
    Stopped,               // given up on a stop request
};

// Sent with every request, so that the web services can tell the program from a page in a
// browser (which cannot add it without asking the server first).
inline constexpr char kProgramRequestHeader[] = "X-Parlomo: 1";

// How long a request may wait. The defaults bound a failed request as the program
// expects; tests pass shorter ones.
struct PostRequestLimits {
    std::chrono::milliseconds connect = std::chrono::seconds(5);
    // Longest time without reply data. libcurl measures it in whole seconds (at least 1).
    std::chrono::seconds reply_silence = std::chrono::seconds(7);
    // Longest time the request body may stand still while it is being sent.
    std::chrono::milliseconds send_stall = std::chrono::seconds(1);
    // Longest time the whole exchange may take, so that a server that drips its reply a
    // byte at a time cannot keep a request alive for ever.
    std::chrono::milliseconds whole_exchange = std::chrono::seconds(30);
    // Largest reply accepted. The services answer a few kilobytes; more is not a reply.
    size_t max_reply_bytes = size_t{1} << 20;
    // The certificates an HTTPS server must be signed by: a PEM file, or empty for the
    // system's certificates.
    std::string trusted_certificates;
};

// POSTs `body` (sent as UTF-8, form-encoded; empty for every request the program makes)
// to `url` (http or https; any other scheme fails) and, when the server answers with a
// status from 200 to 299 and the reply arrives whole, appends the reply converted from
// UTF-8 to the locale's narrow encoding to `reply` and returns true. Otherwise returns
// false and leaves `reply` as it was. Failures of the exchange are logged at error level:
// "服务器通信错误，连接超时" when a limit ran out, else "服务器通信错误，错误码" and
// libcurl's code; a status outside 200 to 299 is not logged (callers decide what it
// means). A reply longer than `max_reply_bytes` is refused (logged). HTTPS verifies the
// server's certificate and host name. The proxy comes from the usual environment variables
// (http_proxy, https_proxy, no_proxy).
// A service on loopback must run as this program's user: the connection's owner is checked
// before anything is sent, and another user's service gets nothing (logged, with
// ServiceOfAnotherUser in `*failure`). Neither the URL nor the reply is logged: they carry
// the user's words. `failure`, when given, is set to why the request failed (None on
// success).
// Blocks for at most about the limits above per wait; a stop requested on `stop` ends it
// within about a second (false, logged at information level). Safe on any number of
// threads at once (each call has its own connection).
bool PostRequest(std::u16string_view url, std::u16string_view body, std::string& reply,
                 const PostRequestLimits& limits = {}, std::stop_token stop = {},
                 PostFailure* failure = nullptr);

}  // namespace parlomo
