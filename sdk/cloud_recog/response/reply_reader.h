#pragma once
// Reading the parts of one cloud reply from its root element. Pure functions: judging a
// reply and keeping what it says is AsrResponse's job. Elements are direct children of the
// root; a missing element reads as empty text or 0.
#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml2.h>

namespace kwo {

inline constexpr uint32_t kMaxReplyCandidates = 10;

struct ReplyCandidate {
    uint32_t score = 0;
    std::string text;
};

struct ReplySegment {
    int index = 0;
    std::string text;
    uint32_t score = 0;
    int start_time = 0;
    int end_time = 0;
};

// How the reply states its outcome.
struct ReplyCode {
    enum Kind { kNone, kText, kNumber, kBadNumber } kind = kNone;
    std::string text;  // ResCode, when kind is kText
    int number = 0;    // res_code, when kind is kNumber
};

// Decimal integer with optional sign and surrounding blanks, within [min, max]. False for
// anything else, so that a wrong type or a huge value is refused rather than wrapped.
bool ParseReplyInteger(const char* text, long long min, long long max, long long* value);

// The text of child `name`; "" when missing or empty.
std::string ChildText(const tinyxml2::XMLElement& parent, const char* name);

// The integer in child `name`, 0 when missing; false when present but not an integer in range.
bool ChildInteger(const tinyxml2::XMLElement& parent, const char* name, long long min,
                  long long max, long long* value);

// ResCode when present, else res_code.
ReplyCode ReadReplyCode(const tinyxml2::XMLElement& root);

// ResultToken, else Result_Token.
std::string ReadResultToken(const tinyxml2::XMLElement& root);

// The candidates (at most 10, in document order) when ResultCount is not 0. False when a
// number is not an integer in its range, or ResultCount promises results that are missing.
bool ReadCandidates(const tinyxml2::XMLElement& root, std::vector<ReplyCandidate>* candidates);

// The continuous-mode segments when SegmentCount is not 0; false as for the candidates.
bool ReadSegments(const tinyxml2::XMLElement& root, std::vector<ReplySegment>* segments);

}  // namespace kwo
