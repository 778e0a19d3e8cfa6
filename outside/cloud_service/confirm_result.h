#pragma once
// POST /ConfirmResult: a client tells which of this run's replies it took, and as what
// text. Signed as /recognise is (without x-task-config). Free of HTTP, so that every
// refusal can be tested as a table.
#include <chrono>
#include <string_view>

#include "outside/cloud_service/issued_tokens.h"
#include "outside/cloud_service/recognise.h"
#include "outside/cloud_service/request_auth.h"

namespace cloud {

namespace res_code {
inline constexpr char kConfirmBodyInvalid[] = "ConfirmBodyInvalid";
inline constexpr char kResultTokenInvalid[] = "ResultTokenInvalid";
}  // namespace res_code

// Views into the caller's strings, which must live until Answer returns.
struct ConfirmRequest {
    std::string_view app_key;       // x-app-key
    std::string_view request_date;  // x-request-date
    std::string_view session_key;   // x-session-key
    std::string_view body;
};

class ConfirmEndpoint {
public:
    // `tokens` are the ones /recognise issues; it must outlive this.
    ConfirmEndpoint(Accounts accounts, const IssuedTokens* tokens);

    // Safe from several threads at once. A token may be confirmed more than once (the
    // last text counts for whoever keeps them; nothing is kept here). The log line holds
    // the text's length, never the text.
    RecogniseReply Answer(const ConfirmRequest& request, std::chrono::system_clock::time_point now) const;

private:
    const Accounts accounts_;
    const IssuedTokens* tokens_;
};

}  // namespace cloud
