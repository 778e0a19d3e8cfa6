#include "outside/cloud_service/recognise.h"

#include <cstdio>
#include <random>

#include "outside/cloud_service/audio_decoding.h"
#include "outside/cloud_service/capability.h"
#include "outside/cloud_service/mode_body.h"
#include "outside/cloud_service/reply_xml.h"
#include "outside/cloud_service/task_config.h"

namespace cloud {
namespace {

RecogniseReply Refuse(const char* code, const std::string& cause) {
    return {ErrorReply(code), std::string(code) + ": " + cause};
}

// Tokens of different runs must differ, so that a confirmation meant for an earlier run
// of the service is not taken for one of this run's replies.
std::string RunPrefix() {
    std::random_device entropy;
    char text[20];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(entropy()));
    return text;
}

}  // namespace

RecogniseEndpoint::RecogniseEndpoint(Accounts accounts, speech::RecognizerRegistry* recognizers)
    : accounts_(std::move(accounts)), recognizers_(recognizers), token_prefix_(RunPrefix()) {}

std::string RecogniseEndpoint::NextToken() {
    std::string token = token_prefix_ + "-" + std::to_string(++replies_);
    tokens_.Add(token);
    return token;
}

RecogniseReply RecogniseEndpoint::Answer(const RecogniseRequest& request, std::chrono::system_clock::time_point now) {
    AuthVerdict auth = CheckRequestAuth(accounts_, request.app_key, request.request_date, request.session_key, now);
    switch (auth.kind) {
    case AuthVerdict::Kind::kAccepted: break;
    case AuthVerdict::Kind::kAppKeyInvalid: return Refuse(res_code::kAppKeyInvalid, auth.cause);
    case AuthVerdict::Kind::kRequestDateInvalid: return Refuse(res_code::kRequestDateInvalid, auth.cause);
    case AuthVerdict::Kind::kSessionKeyInvalid: return Refuse(res_code::kSessionKeyInvalid, auth.cause);
    }

    TaskConfig config;
    std::string error;
    if (request.task_config.empty()) return Refuse(res_code::kTaskConfigInvalid, "no x-task-config");
    if (!ParseTaskConfig(request.task_config, &config, &error)) return Refuse(res_code::kTaskConfigInvalid, error);
    const std::string capkey = ValueOr(config, "capkey", "");
    const Capability capability = ParseCapability(capkey);
    switch (capability.kind) {
    case Capability::Kind::kFreeTalk:
    case Capability::Kind::kGrammar:
    case Capability::Kind::kDialog: break;
    case Capability::Kind::kInvalid:
        return Refuse(res_code::kCapKeyInvalid,
                      capkey.empty() ? std::string("no capkey") : "unknown capability \"" + capkey + "\"");
    }
    const std::string realtime = ValueOr(config, "realtime", "no");
    const std::string index = ValueOr(config, "index", "-1");
    if (realtime != "no" || index != "-1")
        return Refuse(res_code::kNotSupported,
                      "only one-shot requests are served yet (realtime=" + realtime + ", index=" + index + ")");

    std::shared_ptr<speech::Recognizer> recognizer = recognizers_->Get(capability.language, &error);
    if (!recognizer) {
        if (recognizers_->ModelOf(capability.language).empty())
            return Refuse(res_code::kLanguageNotSupported, capkey + ": " + error);
        return Refuse(res_code::kRecognizerFailed, capkey + ": " + error);
    }

    ModeBody mode;
    if (const char* refused = SplitModeBody(capability.kind, config, request.body, &mode, &error))
        return Refuse(refused, capkey + ": " + error);

    const std::string format = ValueOr(config, "audioformat", "pcm16k16bit");
    std::vector<int16_t> samples;
    switch (DecodeAudio(format, mode.audio, &codecs_, &samples, &error)) {
    case AudioVerdict::kDecoded: break;
    case AudioVerdict::kUnknownFormat: return Refuse(res_code::kAudioFormatInvalid, error);
    case AudioVerdict::kInvalidAudio: return Refuse(res_code::kAudioInvalid, error);
    }

    const std::string what =
        capkey + ", " + format + ", " + std::to_string(mode.audio.size()) + " bytes" + mode.described;
    speech::Recognition heard;
    if (capability.kind == Capability::Kind::kGrammar) {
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
        context = FormatContext({mode.previous.turn + 1, words ? heard.text : std::string()});
    }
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

}  // namespace cloud
