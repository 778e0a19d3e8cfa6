/*
 * Splits a /recognise body by mode. Grammar and dialog bodies go to their own splitters, whose
 * verdicts become ResCode strings, plus a log note; other modes keep the whole body as audio.
 */
#include "outside/cloud_service/mode_body.h"

#include "outside/cloud_service/grammar_body.h"
#include "outside/cloud_service/recognise.h"

namespace cloud {

const char* SplitModeBody(Capability::Kind mode, const TaskConfig& config, std::string_view body, ModeBody* parts,
                          std::string* error) {
    // Set before the switch so that free talk and invalid modes return with the whole body as
    // audio.
    parts->audio = body;
    switch (mode) {
    case Capability::Kind::kGrammar:
        switch (SplitGrammarBody(config, body, &parts->audio, &parts->jsgf, error)) {
        case GrammarBodyVerdict::kSplit: break;
        case GrammarBodyVerdict::kTypeNotSupported: return res_code::kGrammarTypeNotSupported;
        case GrammarBodyVerdict::kLengthInvalid: return res_code::kGrammarLengthInvalid;
        case GrammarBodyVerdict::kGrammarInvalid: return res_code::kGrammarInvalid;
        }
        parts->described = ", " + ValueOr(config, "grammartype", "") + " grammar of " +
                           std::to_string(body.size() - parts->audio.size()) + " bytes";
        return nullptr;
    case Capability::Kind::kDialog:
        switch (SplitDialogBody(config, body, &parts->audio, &parts->previous, error)) {
        case DialogBodyVerdict::kSplit: break;
        case DialogBodyVerdict::kLengthInvalid: return res_code::kContextLengthInvalid;
        case DialogBodyVerdict::kContextInvalid: return res_code::kContextInvalid;
        }
        // Turns are logged counting from one, so turn 0 of a new dialog reads as "dialog turn 1".
        parts->described = ", dialog turn " + std::to_string(parts->previous.turn + 1);
        if (parts->previous.turn > 0)
            parts->described += " after " + std::to_string(parts->previous.heard.size()) + " bytes of words";
        return nullptr;
    case Capability::Kind::kFreeTalk:
    case Capability::Kind::kInvalid: break;
    }
    return nullptr;
}

}  // namespace cloud
