#pragma once
// The XML bodies /recognise and /ConfirmResult answer with, in the shape the engine's
// reply reader accepts: a <Response> root whose children are ResCode, ResultToken,
// Context (dialogs), ResultCount and the Result candidates (Text, Score).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

struct Candidate {
    std::string text;  // UTF-8
    uint32_t score = 0;
};

// ResCode "Success" with the token and the candidates; none is "nothing was heard". A
// non-empty `context` is the dialog context for the next turn.
std::string SuccessReply(std::string_view token, const std::vector<Candidate>& candidates,
                         std::string_view context = {});

// ResCode "Success" alone: a confirmation was taken.
std::string ConfirmedReply();

// ResCode `res_code` alone: the request was refused or could not be served.
std::string ErrorReply(std::string_view res_code);

}  // namespace cloud
