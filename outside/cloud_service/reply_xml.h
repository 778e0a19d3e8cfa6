#pragma once
// The XML bodies /recognise and /ConfirmResult answer with, in the shape the engine's
// reply reader accepts: a <Response> root whose children are ResCode, ResultIndex,
// ResultToken, Context (dialogs), ResultCount and the Result candidates (Text, Score), or
// SegmentCount and the Segment elements.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

struct Candidate {
    std::string text;  // UTF-8
    uint32_t score = 0;
};

// A spoken segment of a continuous-mode utterance.
struct ResultSegment {
    int index = 0;  // from 0, in the order spoken
    std::string text;
    int start_ms = 0, end_ms = 0;  // from the utterance's start
};

// A reply to a real-time piece: ResCode ("InProgress" or "Success"), ResultIndex, the
// token and the dialog context when not empty, then the candidates, or in continuous mode
// the segments (Score 0).
std::string RealtimeReply(std::string_view res_code, int result_index, std::string_view token,
                          const std::vector<Candidate>& candidates, bool continuous,
                          const std::vector<ResultSegment>& segments, std::string_view context = {});

// ResCode "Success" with the token and the candidates; none is "nothing was heard". A
// non-empty `context` is the dialog context for the next turn.
std::string SuccessReply(std::string_view token, const std::vector<Candidate>& candidates,
                         std::string_view context = {});

// ResCode "Success" alone: a confirmation was taken.
std::string ConfirmedReply();

// ResCode `res_code` alone: the request was refused or could not be served.
std::string ErrorReply(std::string_view res_code);

}  // namespace cloud
