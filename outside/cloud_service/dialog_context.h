#pragma once
// The dialog context this service hands out with every dialog reply and takes back with
// the next request of the same dialog: "turn=N;heard=WORDS", N the turn the reply
// answered (1, 2, …) and WORDS what was heard in it, "%XX"-encoded (percent_text.h). The
// engine returns it as the body's last `context_len` bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/cloud_service/task_config.h"

namespace cloud {

// Longer than any context this service writes (the words of two minutes of speech).
inline constexpr size_t kMaxContextBytes = 16384;
inline constexpr uint64_t kMaxTurn = 999999999;

struct DialogTurn {
    uint64_t turn = 0;  // 0: no turn yet, a new dialog
    std::string heard;  // what was heard in that turn, UTF-8; empty when nothing was
};

std::string FormatContext(const DialogTurn& turn);

// False with the cause in `error` for any text FormatContext does not write: other
// fields, a turn outside 1..kMaxTurn or with leading zeros, bytes other than letters,
// digits and "%XX" in the words.
bool ParseContext(std::string_view text, DialogTurn* turn, std::string* error);

enum class DialogBodyVerdict {
    kSplit,
    kLengthInvalid,   // context_len not a number, over the limit or over the body
    kContextInvalid,  // a context this service did not write
};

// `context_len` absent or 0 is a new dialog (`previous` turn 0). On kSplit `audio` views
// the front of `body`.
DialogBodyVerdict SplitDialogBody(const TaskConfig& config, std::string_view body, std::string_view* audio,
                                  DialogTurn* previous, std::string* error);

}  // namespace cloud
