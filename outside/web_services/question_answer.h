#pragma once
// The question-answer endpoint: understands requests to open a well-known site ("open
// google", "go to wikipedia", "打开谷歌", …) and answers JSON. A site to open:
//   {"rc":"0","text":"open google","service":"website",
//    "semantic":[{"intent":"OPEN","pars":[{"name":"url","value":"https://www.google.com"}]}],
//    "answer":{"text":"https://www.google.com"}}
// Anything else answers an "rc" other than "0" (see kQaBadRequest and the others) with
// "error":{"code","message"}, so the program falls back to its web search.
#include <string>

#include "outside/web_services/query_params.h"

namespace web {

inline constexpr char kQaBadRequest[] = "1";      // no question, or one that is not UTF-8 or too long
inline constexpr char kQaUnknownEngine[] = "2";   // the engine id is missing or not this service's
inline constexpr char kQaNotUnderstood[] = "4";   // a question this service has no answer for

// Longest question accepted, in bytes.
inline constexpr size_t kMaxQuestionBytes = 1000;

struct QaReply {
    std::string body;
    std::string log_line;
};

// `engine_id` is the one engine id accepted; question, engineid and language ("en" or
// "cn", both understood) come from the request.
QaReply AnswerQuestion(const QueryParams& params, const std::string& engine_id);

}  // namespace web
