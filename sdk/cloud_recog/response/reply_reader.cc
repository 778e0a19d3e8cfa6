/*
 * Pulls typed values out of a parsed reply's root element. ParseReplyInteger is the only number
 * parser, and ChildInteger, ReadReplyCode, ReadCandidates and ReadSegments build on it, so every
 * numeric field is range-checked the same way. Text fields come through ChildText, which turns a
 * missing element or missing text into an empty string.
 */
#include "sdk/cloud_recog/response/reply_reader.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace kwo {

namespace {

// Only these four ASCII blanks are trimmed; any other whitespace makes the number fail.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr long long kIntMin = INT_MIN;
constexpr long long kIntMax = INT_MAX;
// Scores are unsigned 32-bit values, so their range reaches UINT32_MAX, which still fits in long
// long.
constexpr long long kScoreMax = UINT32_MAX;

}  // namespace

bool ParseReplyInteger(const char* text, long long min, long long max, long long* value) {
    if (text == nullptr) return false;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
    // A leading '+' is skipped because from_chars refuses it; "+-5" is refused rather than read as
    // -5.
    if (begin < end && *begin == '+') {  // from_chars takes "-" only
        ++begin;
        if (begin < end && *begin == '-') return false;
    }
    if (begin == end) return false;
    long long number = 0;
    // stop != end refuses trailing text such as "12abc"; a value outside long long sets an error.
    // For example, " +42 " reads as 42.
    auto [stop, error] = std::from_chars(begin, end, number);
    // *value is written only on success.
    if (error != std::errc() || stop != end || number < min || number > max) return false;
    *value = number;
    return true;
}

std::string ChildText(const tinyxml2::XMLElement& parent, const char* name) {
    const tinyxml2::XMLElement* child = parent.FirstChildElement(name);
    // GetText gives null when the element has no text child.
    const char* text = child == nullptr ? nullptr : child->GetText();
    return text == nullptr ? std::string() : std::string(text);
}

bool ChildInteger(const tinyxml2::XMLElement& parent, const char* name, long long min,
                  long long max, long long* value) {
    const tinyxml2::XMLElement* child = parent.FirstChildElement(name);
    // A missing child reads as 0 and succeeds; a present but empty one fails, because its null
    // text is refused.
    if (child == nullptr) {
        *value = 0;
        return true;
    }
    return ParseReplyInteger(child->GetText(), min, max, value);
}

ReplyCode ReadReplyCode(const tinyxml2::XMLElement& root) {
    ReplyCode code;
    // ResCode wins when both codes are present; with neither, kind stays kNone.
    if (root.FirstChildElement("ResCode") != nullptr) {
        code.kind = ReplyCode::kText;
        code.text = ChildText(root, "ResCode");
    } else if (const tinyxml2::XMLElement* number = root.FirstChildElement("res_code")) {
        long long value = 0;
        if (ParseReplyInteger(number->GetText(), kIntMin, kIntMax, &value)) {
            code.kind = ReplyCode::kNumber;
            code.number = static_cast<int>(value);
        } else {
            code.kind = ReplyCode::kBadNumber;
        }
    }
    return code;
}

std::string ReadResultToken(const tinyxml2::XMLElement& root) {
    // The choice rests on the element being present, so an empty ResultToken still wins over
    // Result_Token.
    if (root.FirstChildElement("ResultToken") != nullptr) return ChildText(root, "ResultToken");
    return ChildText(root, "Result_Token");
}

bool ReadCandidates(const tinyxml2::XMLElement& root, std::vector<ReplyCandidate>* candidates) {
    candidates->clear();
    long long count = 0;
    if (!ChildInteger(root, "ResultCount", 0, kIntMax, &count)) return false;
    // A ResultCount of 0, or none at all, succeeds with no candidates, even when Result elements
    // exist.
    if (count == 0) return true;
    // The count is not compared with the number of Result elements; reading stops at
    // kMaxReplyCandidates.
    for (const tinyxml2::XMLElement* result = root.FirstChildElement("Result");
         result != nullptr && candidates->size() < kMaxReplyCandidates;
         result = result->NextSiblingElement("Result")) {
        long long score = 0;
        if (!ChildInteger(*result, "Score", 0, kScoreMax, &score)) return false;
        candidates->push_back({static_cast<uint32_t>(score), ChildText(*result, "Text")});
    }
    // A non-zero count with no Result element is refused.
    return !candidates->empty();
}

bool ReadSegments(const tinyxml2::XMLElement& root, std::vector<ReplySegment>* segments) {
    segments->clear();
    long long count = 0;
    if (!ChildInteger(root, "SegmentCount", 0, kIntMax, &count)) return false;
    if (count == 0) return true;
    for (const tinyxml2::XMLElement* element = root.FirstChildElement("Segment");
         element != nullptr; element = element->NextSiblingElement("Segment")) {
        // Each segment needs all four numbers in range, and a missing one reads as 0.
        long long index = 0, score = 0, start = 0, end = 0;
        if (!ChildInteger(*element, "SegmentIndex", 0, kIntMax, &index) ||
            !ChildInteger(*element, "Score", 0, kScoreMax, &score) ||
            !ChildInteger(*element, "StartTime", kIntMin, kIntMax, &start) ||
            !ChildInteger(*element, "EndTime", kIntMin, kIntMax, &end)) {
            return false;
        }
        segments->push_back({static_cast<int>(index), ChildText(*element, "Text"),
                             static_cast<uint32_t>(score), static_cast<int>(start),
                             static_cast<int>(end)});
    }
    // Unlike the candidates, segments have no cap; a non-zero count with no Segment element is
    // refused.
    return !segments->empty();
}

}  // namespace kwo
