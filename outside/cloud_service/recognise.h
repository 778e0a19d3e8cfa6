#pragma once
// The one-shot /recognise request: checks who asks, what the task configuration asks for
// and the audio, recognizes it (free talk, against a grammar, or as a dialog turn), and
// builds the XML reply. Free of HTTP, so that every refusal can be tested as a table.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/cloud_service/issued_tokens.h"
#include "outside/cloud_service/request_auth.h"
#include "outside/speech_recognizer/recognizer_registry.h"
#include "sdk/cloud_recog/codec/codec_instance.h"

namespace cloud {

// The ResCode of every refusal; the engine only tells "Success" from the rest, the names
// are for whoever reads the reply or the log.
namespace res_code {
inline constexpr char kAppKeyInvalid[] = "AppKeyInvalid";
inline constexpr char kRequestDateInvalid[] = "RequestDateInvalid";
inline constexpr char kSessionKeyInvalid[] = "SessionKeyInvalid";
inline constexpr char kTaskConfigInvalid[] = "TaskConfigInvalid";
inline constexpr char kCapKeyInvalid[] = "CapKeyInvalid";
inline constexpr char kNotSupported[] = "NotSupported";
inline constexpr char kLanguageNotSupported[] = "LanguageNotSupported";
inline constexpr char kAudioFormatInvalid[] = "AudioFormatInvalid";
inline constexpr char kAudioInvalid[] = "AudioInvalid";
inline constexpr char kRecognizerFailed[] = "RecognizerFailed";
inline constexpr char kGrammarTypeNotSupported[] = "GrammarTypeNotSupported";
inline constexpr char kGrammarLengthInvalid[] = "GrammarLengthInvalid";
inline constexpr char kGrammarInvalid[] = "GrammarInvalid";
inline constexpr char kContextLengthInvalid[] = "ContextLengthInvalid";
inline constexpr char kContextInvalid[] = "ContextInvalid";
}  // namespace res_code

// Views into the caller's strings, which must live until Answer returns.
struct RecogniseRequest {
    std::string_view app_key;       // x-app-key
    std::string_view request_date;  // x-request-date
    std::string_view session_key;   // x-session-key
    std::string_view task_config;   // x-task-config
    std::string_view body;
};

struct RecogniseReply {
    std::string xml;
    std::string log_line;  // what happened, without the words heard
};

class RecogniseEndpoint {
public:
    // `recognizers` is keyed by the language names of capability.h and must outlive this.
    RecogniseEndpoint(Accounts accounts, speech::RecognizerRegistry* recognizers);

    // Safe from several threads at once; recognitions of one model run one at a time.
    RecogniseReply Answer(const RecogniseRequest& request, std::chrono::system_clock::time_point now);

    // The tokens of this endpoint's successful replies, for /ConfirmResult.
    const IssuedTokens* issued_tokens() const { return &tokens_; }

private:
    std::string NextToken();

    const Accounts accounts_;
    speech::RecognizerRegistry* recognizers_;
    kwo::CodecInstance codecs_;  // the codec libraries, each loaded once
    const std::string token_prefix_;
    std::atomic<uint64_t> replies_{0};
    IssuedTokens tokens_;
};

}  // namespace cloud
