#pragma once
// The translation endpoint: checks the account and the signature of a request, translates
// its text and answers JSON. Success:
//   {"from":"en","to":"spa","trans_result":[{"src":"…","dst":"…"}, …]}   one entry per line
// Failure (never with "trans_result"):
//   {"error_code":"54001","error_msg":"INVALID_SIGN"}
#include <string>

#include "outside/web_services/query_params.h"
#include "outside/web_services/translator.h"
#include "outside/web_services/web_options.h"

namespace web {

// Longest text accepted in q, in bytes.
inline constexpr size_t kMaxTranslateBytes = 6000;

struct TranslateReply {
    std::string body;      // the JSON above
    std::string log_line;  // what happened, for the service's log
};

// q, from, to, appid, salt and sign are required; sign is the MD5 (hex) of appid, q, salt
// and the account's key, concatenated.
TranslateReply AnswerTranslate(const QueryParams& params, const TranslationAccount& account, Translator* translator);

}  // namespace web
