/*
 * Answers a /recognise request in a fixed order: authentication, task configuration, capability,
 * real-time mode and index, then the language's recognizer. Any check that fails returns an
 * ErrorReply with a res code, plus a log line naming the cause. One-shot requests split the body
 * by mode, decode the audio and recognize it, against the JSGF grammar for grammar capabilities.
 * They reply with at most one candidate of score 0 and, for dialogs, the next turn's context.
 * Real-time requests go through AnswerPiece, which hands the piece to the shared
 * RealtimeUtterances store and turns its outcome into an InProgress or Success reply; each Success
 * reply gets a fresh token recorded in tokens_.
 */
#include "outside/cloud_service/recognise.h"

#include <charconv>
#include <cstdio>
#include <random>

#include "outside/cloud_service/audio_decoding.h"
#include "outside/cloud_service/capability.h"
#include "outside/cloud_service/dialog_context.h"
#include "outside/cloud_service/mode_body.h"
#include "outside/cloud_service/reply_xml.h"
#include "outside/cloud_service/task_config.h"

namespace cloud {
namespace {

// The log line begins with the same code the reply carries; the cause may quote the request's own
// values.
RecogniseReply Refuse(const char* code, const std::string& cause) {
    return {ErrorReply(code), std::string(code) + ": " + cause};
}

// Tokens of different runs must differ, so that a confirmation meant for an earlier run
// of the service is not taken for one of this run's replies.
std::string RunPrefix() {
    // One random 32-bit draw printed as eight hex digits, taken once per endpoint in its
    // constructor.
    std::random_device entropy;
    char text[20];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(entropy()));
    return text;
}

// Accepts only text that is wholly a decimal int: "3" and "-2" pass, while "", "+3", "3a", " 3" or
// a value beyond int's range fail, since from_chars must end without error at the text's end.
bool ParseInt(std::string_view text, int* value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

RecogniseEndpoint::RecogniseEndpoint(Accounts accounts, speech::RecognizerRegistry* recognizers,
                                     speech::RecognizerRegistry* partial_recognizers, RealtimeLimits limits)
    : accounts_(std::move(accounts)),
      recognizers_(recognizers),
      partial_recognizers_(partial_recognizers),
      token_prefix_(RunPrefix()),
      realtime_(limits) {}

std::string RecogniseEndpoint::NextToken() {
    // replies_ is atomic, so concurrent answers get distinct numbers, the first token of a run
    // ending in "-1"; the token is added to tokens_ before the reply is built.
    std::string token = token_prefix_ + "-" + std::to_string(++replies_);
    tokens_.Add(token);
    return token;
}

RecogniseReply RecogniseEndpoint::Answer(const RecogniseRequest& request, std::chrono::system_clock::time_point now) {
    // Authentication comes first, so an unsigned request is refused before any configuration is
    // parsed or any recognizer is loaded.
    AuthVerdict auth = CheckRequestAuth(accounts_, request.app_key, request.request_date, request.session_key, now);
    if (const char* refused = AuthRefusalCode(auth.kind)) return Refuse(refused, auth.cause);

    TaskConfig config;
    std::string error;
    // An empty x-task-config is refused here, so the log reads "no x-task-config" instead of the
    // parser's error.
    if (request.task_config.empty()) return Refuse(res_code::kTaskConfigInvalid, "no x-task-config");
    if (!ParseTaskConfig(request.task_config, &config, &error)) return Refuse(res_code::kTaskConfigInvalid, error);
    const std::string capkey = ValueOr(config, "capkey", "");
    const Capability capability = ParseCapability(capkey);
    // Every Kind is listed: free talk, grammar and dialog go on, and kInvalid is refused with a
    // log text that tells an absent capkey from an unknown one.
    switch (capability.kind) {
    case Capability::Kind::kFreeTalk:
    case Capability::Kind::kGrammar:
    case Capability::Kind::kDialog: break;
    case Capability::Kind::kInvalid:
        return Refuse(res_code::kCapKeyInvalid,
                      capkey.empty() ? std::string("no capkey") : "unknown capability \"" + capkey + "\"");
    }
    const std::string realtime = ValueOr(config, "realtime", "no");
    // index defaults to "-1", a lone last piece, so a one-shot request without index passes;
    // AnswerPiece reads index with no default, so a real-time piece must carry one.
    const std::string index = ValueOr(config, "index", "-1");
    if (realtime != "no" && realtime != "yes" && realtime != "rt")
        return Refuse(res_code::kNotSupported, "realtime=" + realtime + " is not served");
    // The text is compared, not the number: with realtime=no, "2" and even "-01" are refused.
    if (realtime == "no" && index != "-1")
        return Refuse(res_code::kNotSupported, "a one-shot request numbered " + index + " (realtime=no)");

    std::shared_ptr<speech::Recognizer> recognizer = recognizers_->Get(capability.language, &error);
    if (!recognizer) {
        // After Get fails, an empty model for the language means the language is not served at
        // all; otherwise the model exists but could not be loaded.
        if (recognizers_->ModelOf(capability.language).empty())
            return Refuse(res_code::kLanguageNotSupported, capkey + ": " + error);
        return Refuse(res_code::kRecognizerFailed, capkey + ": " + error);
    }

    const std::string format = ValueOr(config, "audioformat", "pcm16k16bit");
    if (realtime != "no") {
        // Grammars are prepared per request, and a real-time utterance is many requests.
        if (capability.kind == Capability::Kind::kGrammar)
            return Refuse(res_code::kNotSupported, capkey + ": grammars are recognized one-shot only");
        // Real-time pieces only have their format name checked here; their bytes are decoded later
        // by the store, through the decoder built in AnswerPiece.
        if (!KnownAudioFormat(format))
            return Refuse(res_code::kAudioFormatInvalid, "audio format \"" + format + "\" is not decoded here");
        return AnswerPiece(capkey + ", " + format + ", realtime=" + realtime, request.app_key, realtime, capability, config,
                           request.body, recognizer.get());
    }
    ModeBody mode;
    // SplitModeBody separates the audio from the mode's tail, such as the grammar or the previous
    // dialog context, and may refuse with a code of its own.
    if (const char* refused = SplitModeBody(capability.kind, config, request.body, &mode, &error))
        return Refuse(refused, capkey + ": " + error);
    std::vector<int16_t> samples;
    // Only kDecoded goes on to recognition; each other verdict maps to its own res code.
    switch (DecodeAudio(format, mode.audio, &codecs_, &samples, &error)) {
    case AudioVerdict::kDecoded: break;
    case AudioVerdict::kUnknownFormat: return Refuse(res_code::kAudioFormatInvalid, error);
    case AudioVerdict::kInvalidAudio: return Refuse(res_code::kAudioInvalid, error);
    }

    const std::string what =
        capkey + ", " + format + ", " + std::to_string(mode.audio.size()) + " bytes" + mode.described;
    speech::Recognition heard;
    if (capability.kind == Capability::Kind::kGrammar) {
        // A grammar the recognizer does not accept is refused as kGrammarInvalid, a fault of the
        // request rather than of the recognizer.
        speech::GrammarRecognition restricted = recognizer->RecognizeGrammar(samples, mode.jsgf);
        if (!restricted.grammar_accepted)
            return Refuse(res_code::kGrammarInvalid, what + ": " + restricted.grammar_error);
        heard = std::move(restricted.heard);
    } else {
        heard = recognizer->Recognize(samples);
    }
    // A dialog reply hands out the next turn's context, also when nothing was heard.
    std::string context;
    if (capability.kind == Capability::Kind::kDialog) {
        const bool words = heard.status == speech::Recognition::Status::kText;
        // The turn number is the previous one plus one (turn 3 gives 4); the text is empty unless
        // words were heard.
        context = FormatContext({mode.previous.turn + 1, words ? heard.text : std::string()});
    }
    // kText and kNoSpeech both succeed with a token; kNoSpeech passes no candidate, which the
    // reply shows as ResultCount 0.
    switch (heard.status) {
    case speech::Recognition::Status::kText: {
        const std::string token = NextToken();
        // PocketSphinx gives no confidence worth passing on; the one candidate has score 0.
        return {SuccessReply(token, {{heard.text, 0}}, context),
                "Success: " + what + ", " + std::to_string(heard.text.size()) + " bytes of text, token " + token};
    }
    case speech::Recognition::Status::kNoSpeech: {
        const std::string token = NextToken();
        return {SuccessReply(token, {}, context), "Success: " + what + ", nothing heard, token " + token};
    }
    case speech::Recognition::Status::kFailed: break;
    }
    return Refuse(res_code::kRecognizerFailed, what + ": " + heard.error);
}

RecogniseReply RecogniseEndpoint::AnswerPiece(const std::string& what, std::string_view app_key,
                                              const std::string& realtime,
                                              const Capability& capability, const TaskConfig& config,
                                              std::string_view body, speech::Recognizer* recognizer) {
    // 0 is refused, so the sign alone marks the last piece: -3 is the last of three pieces.
    const std::string index_text = ValueOr(config, "index", "");
    int index = 0;
    if (!ParseInt(index_text, &index) || index == 0)
        return Refuse(res_code::kTaskConfigInvalid, what + ": index \"" + index_text + "\" is not a piece number");
    const std::string identify = ValueOr(config, "identify", "");
    if (identify.empty()) return Refuse(res_code::kTaskConfigInvalid, what + ": a real-time piece without identify");
    // A dialog's last piece ends in the context of the previous turn, which is not audio.
    const bool dialog = capability.kind == Capability::Kind::kDialog;
    ModeBody dialog_turn;
    // Only a dialog's last piece ends in a context tail; earlier pieces go to the store whole as
    // audio.
    if (dialog && index < 0) {
        std::string error;
        if (const char* refused = SplitModeBody(capability.kind, config, body, &dialog_turn, &error))
            return Refuse(refused, what + ": " + error);
        // body now views into dialog_turn, which lives until this method returns, after Take is
        // done with it.
        body = dialog_turn.audio;
    }
    const std::string format = ValueOr(config, "audioformat", "pcm16k16bit");
    // The store may call this later with one piece's bytes or several joined; format is captured
    // by value and codecs_ through this.
    PieceDecoder decode = [this, format](std::string_view bytes, std::vector<int16_t>* samples, std::string* error) {
        return DecodeAudio(format, bytes, &codecs_, samples, error);
    };
    const bool continuous = realtime == "rt";
    // Without a partial decoder (it failed to load) pieces are answered without partial results.
    std::string unused;
    // The lookup error is dropped on purpose: a partial decoder that is missing only means no
    // partial results, never a refusal.
    std::shared_ptr<speech::Recognizer> partial =
        partial_recognizers_ ? partial_recognizers_->Get(capability.language, &unused) : nullptr;
    PieceOutcome outcome = realtime_.Take({app_key, identify, index, continuous, body}, decode, {recognizer, partial.get()},
                                          std::chrono::steady_clock::now());
    const std::string where = what + ", " + std::to_string(body.size()) + " bytes, " + outcome.note;
    std::vector<Candidate> candidates;
    // At most one candidate: the outcome's text with score 0, and none when the optional is empty.
    if (outcome.text) candidates.push_back({*outcome.text, 0});
    switch (outcome.kind) {
    case PieceOutcome::Kind::kInProgress:
        // InProgress passes an empty token, so RealtimeReply leaves ResultToken out.
        return {RealtimeReply("InProgress", outcome.result_index, "", candidates, continuous, outcome.segments),
                "InProgress: " + where};
    case PieceOutcome::Kind::kSuccess: {
        // Only the last piece's Success takes a token, so a real-time utterance yields one token;
        // for non-dialogs dialog_turn stays empty and adds nothing to the log.
        const std::string token = NextToken();
        const std::string context =
            dialog ? FormatContext({dialog_turn.previous.turn + 1, outcome.text ? *outcome.text : std::string()})
                   : std::string();
        return {RealtimeReply("Success", outcome.result_index, token, candidates, continuous, outcome.segments,
                              context),
                "Success: " + where + dialog_turn.described + ", token " + token};
    }
    case PieceOutcome::Kind::kRefused: break;
    }
    // Only kRefused reaches here; the store supplies the res code, and its note is already part of
    // where.
    return Refuse(outcome.res_code, where);
}

}  // namespace cloud
