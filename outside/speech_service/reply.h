#pragma once
// What the service answers to "stop". The program reads one receive of at most 10000
// bytes and tells the forms apart by length: a single byte is a status, more is JSON.
#include <string>
#include <string_view>

namespace speech {

inline constexpr std::string_view kNoSpeechReply = "0";
inline constexpr std::string_view kRecognizerFailedReply = "1";

// The program reads at most this much of a reply in one receive.
inline constexpr size_t kMaxReplyBytes = 10000;

// {"text":"...","token":"T"}: `text` in UTF-8, JSON-escaped; the token echoed exactly as
// the client wrote it. The token is a JSON string so that leading zeros or more digits
// than a 64-bit number holds come back unchanged. Text that would make the reply longer
// than kMaxReplyBytes is cut at a UTF-8 character boundary so the client still gets
// valid JSON.
std::string FormatRecognizedReply(std::string_view token, std::string_view text);

}  // namespace speech
