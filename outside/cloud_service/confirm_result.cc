/*
 * Answers a confirmation in three steps: the signature check, then the body parse, then a lookup
 * of the token among those /recognise issued. Each refusal returns error XML with a log line of
 * "code: cause". Success returns the confirmed reply with a log line giving the token and the
 * text's byte count.
 */
#include "outside/cloud_service/confirm_result.h"

#include "outside/cloud_service/confirm_body.h"
#include "outside/cloud_service/reply_xml.h"

namespace cloud {
namespace {

RecogniseReply Refuse(const char* code, const std::string& cause) {
    return {ErrorReply(code), std::string(code) + ": " + cause};
}

}  // namespace

ConfirmEndpoint::ConfirmEndpoint(Accounts accounts, const IssuedTokens* tokens)
    : accounts_(std::move(accounts)), tokens_(tokens) {}

RecogniseReply ConfirmEndpoint::Answer(const ConfirmRequest& request,
                                       std::chrono::system_clock::time_point now) const {
    AuthVerdict auth = CheckRequestAuth(accounts_, request.app_key, request.request_date, request.session_key, now);
    if (const char* refused = AuthRefusalCode(auth.kind)) return Refuse(refused, auth.cause);
    ConfirmBody body;
    std::string error;
    if (!ParseConfirmBody(request.body, &body, &error))
        return Refuse(res_code::kConfirmBodyInvalid, error + " (" + std::to_string(request.body.size()) + " bytes)");
    // The token is this service's own text, safe to log; the confirmed words are not.
    // A token sent by someone else may hold anything: only printable ASCII reaches the log.
    constexpr size_t kTokenShown = 64;
    // Copies at most 64 bytes and masks every byte outside 0x20..0x7e, so a token "ab\ncd" shows
    // as "ab?cd". The cut applies only to the log; the lookup below uses the whole token.
    std::string shown = body.token.substr(0, kTokenShown);
    for (char& c : shown)
        if (c < 0x20 || c > 0x7e) c = '?';
    if (body.token.size() > kTokenShown) shown += "...";
    if (!tokens_->Issued(body.token))
        return Refuse(res_code::kResultTokenInvalid,
                      body.token.empty() ? std::string("an empty result token")
                                         : "result token \"" + shown + "\" was not issued by this run (or long ago)");
    return {ConfirmedReply(), "Success: confirmed token " + shown + ", " + std::to_string(body.text.size()) +
                                  " bytes of text"};
}

}  // namespace cloud
