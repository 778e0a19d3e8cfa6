/*
 * Writes and reads the dialog context "turn=N;heard=WORDS" and cuts it off the end of a request
 * body. SplitDialogBody reads context_len from the task configuration, takes the body's front as
 * audio, and hands the last context_len bytes to ParseContext. ParseContext refuses text outside
 * FormatContext's form, so the fuzzer can check that a parsed context formats and parses back the
 * same.
 */
#include "outside/cloud_service/dialog_context.h"

#include "outside/cloud_service/percent_text.h"

namespace cloud {
namespace {

constexpr std::string_view kTurnField = "turn=";
constexpr std::string_view kHeardField = ";heard=";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsEncodedByte(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%'; }

}  // namespace

std::string FormatContext(const DialogTurn& turn) {
    return std::string(kTurnField) + std::to_string(turn.turn) + std::string(kHeardField) + PercentEncode(turn.heard);
}

bool ParseContext(std::string_view text, DialogTurn* turn, std::string* error) {
    if (!text.starts_with(kTurnField)) {
        *error = "the dialog context does not begin with \"turn=\"";
        return false;
    }
    text.remove_prefix(kTurnField.size());
    size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits])) ++digits;
    // At most nine digits keep the number within kMaxTurn without overflow. A leading "0" refuses
    // both "0" and padded forms like "007"; e.g. "turn=12;heard=" reads 12.
    if (digits == 0 || digits > 9 || text[0] == '0') {
        *error = "the dialog context's turn is not a number from 1 to " + std::to_string(kMaxTurn);
        return false;
    }
    uint64_t number = 0;
    for (size_t i = 0; i < digits; ++i) number = number * 10 + static_cast<uint64_t>(text[i] - '0');
    text.remove_prefix(digits);
    if (!text.starts_with(kHeardField)) {
        *error = "the dialog context's turn is not followed by \";heard=\"";
        return false;
    }
    text.remove_prefix(kHeardField.size());
    // The words are refused on any byte outside letters, digits and "%" before PercentDecode sees
    // them.
    for (char c : text) {
        if (IsEncodedByte(c)) continue;
        *error = "the dialog context's words hold a byte this service does not write";
        return false;
    }
    std::string heard;
    if (!PercentDecode(text, &heard, error)) {
        *error = "the dialog context's words: " + *error;
        return false;
    }
    // `turn` is written only on success; a failed parse leaves it as the caller had it.
    turn->turn = number;
    turn->heard = std::move(heard);
    return true;
}

DialogBodyVerdict SplitDialogBody(const TaskConfig& config, std::string_view body, std::string_view* audio,
                                  DialogTurn* previous, std::string* error) {
    const std::string length_text = ValueOr(config, "context_len", "0");
    size_t length = 0;
    // Six characters at most keep the sum from overflowing. An absent key reads as "0", and an
    // empty value also passes as 0, a new dialog.
    bool number = length_text.size() <= 6;
    for (char c : length_text) {
        if (!IsDigit(c)) number = false;
        if (number) length = length * 10 + static_cast<size_t>(c - '0');
    }
    if (!number || length > kMaxContextBytes || length > body.size()) {
        *error = "context_len \"" + length_text + "\" is not 0 to " + std::to_string(kMaxContextBytes) +
                 " bytes within the " + std::to_string(body.size()) + "-byte body";
        return DialogBodyVerdict::kLengthInvalid;
    }
    *audio = body.substr(0, body.size() - length);
    *previous = DialogTurn{};
    if (length == 0) return DialogBodyVerdict::kSplit;
    if (!ParseContext(body.substr(body.size() - length), previous, error)) return DialogBodyVerdict::kContextInvalid;
    // A context already at the last turn is refused, so previous->turn + 1 stays within kMaxTurn.
    if (previous->turn >= kMaxTurn) {
        *error = "the dialog has reached its last turn";
        return DialogBodyVerdict::kContextInvalid;
    }
    return DialogBodyVerdict::kSplit;
}

}  // namespace cloud
