#pragma once
// The ResCode of every refusal; the engine only tells "Success" from the rest, the names
// are for whoever reads the reply or the log.
namespace cloud::res_code {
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
// Grammar and dialog bodies.
inline constexpr char kGrammarTypeNotSupported[] = "GrammarTypeNotSupported";
inline constexpr char kGrammarLengthInvalid[] = "GrammarLengthInvalid";
inline constexpr char kGrammarInvalid[] = "GrammarInvalid";
inline constexpr char kContextLengthInvalid[] = "ContextLengthInvalid";
inline constexpr char kContextInvalid[] = "ContextInvalid";
// Real-time pieces.
inline constexpr char kIndexInvalid[] = "IndexInvalid";            // 0, or past the last piece
inline constexpr char kTooManyUtterances[] = "TooManyUtterances";  // the cap on open utterances
inline constexpr char kAudioTooLong[] = "AudioTooLong";            // the cap on audio per utterance
inline constexpr char kPiecesMissing[] = "PiecesMissing";          // the last piece waited in vain
}  // namespace cloud::res_code
