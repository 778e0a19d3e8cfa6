/*
 * Carries out client commands against one shared recorder. A start resets the recording and, when
 * the language has a model, creates a feeder that recognizes the buffer while it fills. A stop
 * takes the recording and the feeder together under recording_mutex_, then recognizes outside the
 * lock and turns the result into the reply. Feeders that are dropped by a start, a stop_quick, or
 * a stop that cannot use them go to retired_. They are swept out by later Retire calls once their
 * worker has ended, and the destructor waits for whatever remains.
 */
#include "outside/speech_service/speech_service.h"

#include <glog/logging.h>

#include <chrono>

#include "outside/speech_recognizer/resample.h"
#include "outside/speech_service/piece_recognition.h"
#include "outside/speech_service/reply.h"

namespace speech {

SpeechService::SpeechService(Recorder* recorder, RecognizerRegistry* recognizers, bool log_words)
    : recorder_(recorder), recognizers_(recognizers), log_words_(log_words) {}

// The running feeder is retired first, so the final clear of retired_ covers it as well.
SpeechService::~SpeechService() {
    std::unique_ptr<UtteranceFeeder> running;
    {
        std::lock_guard lock(recording_mutex_);
        running = std::move(feeder_);
    }
    Retire(std::move(running));
    std::lock_guard lock(retired_mutex_);
    retired_.clear();  // joins each worker, at most one piece each
}

// The sweep runs even when `feeder` is null, so every call also frees any earlier feeders that
// have finished. Drop is called before the feeder is stored.
void SpeechService::Retire(std::unique_ptr<UtteranceFeeder> feeder) {
    std::vector<std::unique_ptr<UtteranceFeeder>> ended;
    {
        std::lock_guard lock(retired_mutex_);
        if (feeder) {
            feeder->Drop();
            retired_.push_back(std::move(feeder));
        }
        // erase returns the next element, so the iterator only advances when nothing was erased.
        for (auto it = retired_.begin(); it != retired_.end();) {
            if ((*it)->WorkerEnded()) {
                // Ended feeders are moved into `ended`, which is destroyed when the function
                // returns, after retired_mutex_ has been released.
                ended.push_back(std::move(*it));
                it = retired_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroyed outside the lock; their workers have ended, so nothing waits.
}

std::string SpeechService::Handle(const Command& command) {
    switch (command.kind) {
    case CommandKind::kSetLanguage: {
        std::lock_guard lock(language_mutex_);
        // language_ only feeds the log. An empty model name means the language has no recognizer.
        language_ = command.language;
        std::string model = recognizers_->ModelOf(command.language);
        LOG(INFO) << "language " << command.language << ": "
                  << (model.empty() ? "no recognition model, stops will answer \"1\"" : "model " + model);
        return {};
    }
    case CommandKind::kStart:
        Start(command);
        return {};
    case CommandKind::kStopQuick: {
        std::unique_ptr<UtteranceFeeder> dropped;
        bool had;
        {
            // The feeder stops reading while the lock is held and before the recorder discards its
            // buffer.
            std::lock_guard lock(recording_mutex_);
            dropped = std::move(feeder_);
            if (dropped) dropped->StopFollowing();
            had = recorder_->Discard();
        }
        LOG(INFO) << "stop_quick: " << (had ? "recording dropped" : "nothing was recording");
        // What was heard is thrown away; the model stays loaded.
        Retire(std::move(dropped));
        return {};
    }
    case CommandKind::kStop:
        return Stop(command);
    }
    return {};
}

// If the recorder cannot start, feeder_ stays empty because it was already moved out, so a later
// stop has no feeder to use.
void SpeechService::Start(const Command& command) {
    std::unique_ptr<UtteranceFeeder> dropped;
    {
        std::lock_guard lock(recording_mutex_);
        // The previous recording's feeder must stop reading before the buffer starts afresh.
        dropped = std::move(feeder_);
        if (dropped) dropped->StopFollowing();
        std::string error;
        if (!recorder_->Start(&error)) {
            LOG(WARNING) << "start " << command.language << ": cannot record: " << error;
        } else {
            LOG(INFO) << "start " << command.language << ": recording from " << recorder_->DescribeSource();
            // Kept so that the stop can check whether its own language still maps to the model
            // this feeder hears with.
            fed_model_ = recognizers_->ModelOf(command.language);
            // A language without a model is answered "1" at the stop; nothing to hear with.
            if (!fed_model_.empty()) {
                // The lambda captures the registry pointer and the language by value, so the
                // feeder can fetch its recognizer later without touching this object's fields.
                feeder_ = std::make_unique<UtteranceFeeder>(
                    &recorder_->buffer(),
                    [recognizers = recognizers_, language = command.language](std::string* cause) {
                        // The registry keeps a loaded model for the life of the service.
                        return recognizers->Get(language, cause);
                    });
            }
        }
    }
    Retire(std::move(dropped));
}

// Only the hand-over of the recording, the feeder and the model name happens under the lock.
// Decoding happens outside it, so other commands can proceed during a long recognition.
std::string SpeechService::Stop(const Command& command) {
    const std::string what = "stop " + command.token + " " + command.language;
    TakenRecording recording;
    std::unique_ptr<UtteranceFeeder> feeder;
    std::string fed_model;
    {
        std::lock_guard lock(recording_mutex_);
        recording = recorder_->Take();
        feeder = std::move(feeder_);
        fed_model = fed_model_;
        if (feeder) feeder->StopFollowing();
    }
    switch (recording.outcome) {
    case StopOutcome::kNotRecording:
        LOG(INFO) << what << ": no recording was running, answering \"0\"";
        return std::string(kNoSpeechReply);
    case StopOutcome::kCaptureFailed:
        LOG(WARNING) << what << ": nothing was recorded (" << recording.error << "), answering \"1\"";
        return std::string(kRecognizerFailedReply);
    case StopOutcome::kRecorded:
        break;
    }
    // This is the sample count divided by kRecognitionRate, so a recording of twice
    // kRecognitionRate samples logs as 2 s.
    const double seconds = static_cast<double>(recording.samples.size()) / kRecognitionRate;
    VLOG(1) << what << ": recognizing " << seconds << " s of audio";
    auto begun = std::chrono::steady_clock::now();
    std::string describe, error;
    Recognition result = Recognize(what, command.language, recording.samples, std::move(feeder), fed_model,
                                   &describe, &error);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    // `error` is filled only when no recognizer could be had. In that case `result` is a default
    // value and is not looked at.
    if (!error.empty()) {
        LOG(WARNING) << what << ": " << error << ", answering \"1\"";
        return std::string(kRecognizerFailedReply);
    }
    switch (result.status) {
    case Recognition::Status::kNoSpeech:
        LOG(INFO) << what << ": no speech in " << seconds << " s of audio, answering \"0\"";
        return std::string(kNoSpeechReply);
    case Recognition::Status::kFailed:
        LOG(WARNING) << what << ": " << describe << " failed: " << result.error << ", answering \"1\"";
        return std::string(kRecognizerFailedReply);
    case Recognition::Status::kText:
        break;
    }
    LOG(INFO) << what << ": heard " << result.text.size() << " bytes of text"
              << (log_words_ ? " \"" + result.text + "\"" : std::string()) << " in " << seconds
              << " s of audio (decoded in " << took << " s after the stop)";
    // The token goes back exactly as parsed, including any leading zeros.
    return FormatRecognizedReply(command.token, result.text);
}

Recognition SpeechService::Recognize(const std::string& what, const std::string& language,
                                     std::span<const int16_t> recording, std::unique_ptr<UtteranceFeeder> feeder,
                                     const std::string& fed_model, std::string* recognizer_name,
                                     std::string* error) {
    *recognizer_name = fed_model;
    // The feeder is reused only when the stop's language maps to the same model as the start's.
    // For example, if the language changed to one with another model, the feeder is retired and
    // the whole recording is recognized below.
    if (feeder && fed_model == recognizers_->ModelOf(language)) {
        const size_t streamed = feeder->FedWhileFollowing();
        std::string cause;
        // Finish returns nothing when the feeder never obtained its model. The code then falls
        // through to fetch the recognizer afresh.
        std::optional<Recognition> heard = feeder->Finish(recording, &cause);
        if (heard) {
            VLOG(1) << what << ": " << static_cast<double>(streamed) / kRecognitionRate << " s were heard while recording, "
                    << feeder->PiecesBeforeStop() << " piece(s) recognized before the stop";
            return std::move(*heard);
        }
        // The model could not be had at the start; asking again below reports why, or
        // finds it loaded meanwhile.
        VLOG(1) << what << ": nothing heard while recording (" << cause << ")";
    } else if (feeder) {
        VLOG(1) << what << ": the stop names another model than the start, recognizing after the stop";
    }
    // By this point `feeder` is either one that could not be used or null. Retire accepts both,
    // and it also sweeps out finished feeders.
    Retire(std::move(feeder));
    std::shared_ptr<Recognizer> recognizer = recognizers_->Get(language, error);
    // The default Recognition returned here is ignored, because Stop answers "1" from the
    // non-empty `error`.
    if (!recognizer) return {};
    *recognizer_name = recognizer->Describe();
    // The shared_ptr keeps the recognizer alive for the whole of the piece-by-piece decoding.
    return RecognizeInPieces(recognizer.get(), recording);
}

}  // namespace speech
