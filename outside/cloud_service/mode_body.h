#pragma once
// What the capability's mode adds to the body of a /recognise request: free talk is all
// audio; a grammar request's audio is followed by its grammar (grammar_body.h), a dialog
// request's by the context of the previous turn (dialog_context.h).
#include <string>
#include <string_view>

#include "outside/cloud_service/capability.h"
#include "outside/cloud_service/dialog_context.h"
#include "outside/cloud_service/task_config.h"

namespace cloud {

struct ModeBody {
    std::string_view audio;  // the front of the body
    std::string jsgf;        // grammar mode: the grammar, as JSGF
    DialogTurn previous;     // dialog mode: turn 0 for a new dialog
    std::string described;   // for the log: ", jsgf grammar of 120 bytes", ", dialog turn 2"
};

// Null when the body splits; otherwise the ResCode to refuse with (recognise.h) and the
// cause in `error`.
const char* SplitModeBody(Capability::Kind mode, const TaskConfig& config, std::string_view body, ModeBody* parts,
                          std::string* error);

}  // namespace cloud
