#pragma once
// Whether a request comes from a known account: x-app-key names it, x-session-key is the
// MD5 of x-request-date followed by the account's developer key, and the date is close to
// this machine's clock, so that a key overheard once does not open the service for long.
#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace cloud {

// App key → developer key.
using Accounts = std::map<std::string, std::string, std::less<>>;

// How far the request date may be from the service's clock, either way.
inline constexpr std::chrono::seconds kDateTolerance{300};

struct AuthVerdict {
    enum class Kind { kAccepted, kAppKeyInvalid, kRequestDateInvalid, kSessionKeyInvalid } kind;
    std::string cause;  // for the log; empty when accepted
};

// The ResCode a refused request is answered with; null when accepted.
const char* AuthRefusalCode(AuthVerdict::Kind kind);

// `request_date` is local time as "YYYY-MM-DD hh:mm:ss".
AuthVerdict CheckRequestAuth(const Accounts& accounts, std::string_view app_key, std::string_view request_date,
                             std::string_view session_key, std::chrono::system_clock::time_point now);

// The request date text for `when`, as the engine writes it (tests and clients).
std::string FormatRequestDate(std::chrono::system_clock::time_point when);

}  // namespace cloud
