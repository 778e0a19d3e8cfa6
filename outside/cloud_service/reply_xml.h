#pragma once
// The XML bodies /recognise answers with, in the shape the engine's reply reader accepts:
// a <Response> root whose children are ResCode, ResultToken, ResultCount and the Result
// candidates (Text, Score).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

struct Candidate {
    std::string text;  // UTF-8
    uint32_t score = 0;
};

// ResCode "Success" with the token and the candidates; none is "nothing was heard".
std::string SuccessReply(std::string_view token, const std::vector<Candidate>& candidates);

// ResCode `res_code` alone: the request was refused or could not be served.
std::string ErrorReply(std::string_view res_code);

}  // namespace cloud
