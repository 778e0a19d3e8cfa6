#include "outside/speech_service/speech_service.h"

#include <glog/logging.h>

#include <chrono>

#include "outside/speech_recognizer/resample.h"
#include "outside/speech_service/reply.h"

namespace speech {

SpeechService::SpeechService(Recorder* recorder, RecognizerRegistry* recognizers)
    : recorder_(recorder), recognizers_(recognizers) {}

std::string SpeechService::Handle(const Command& command) {
    switch (command.kind) {
    case CommandKind::kSetLanguage: {
        std::lock_guard lock(language_mutex_);
        language_ = command.language;
        std::string model = recognizers_->ModelOf(command.language);
        LOG(INFO) << "language " << command.language << ": "
                  << (model.empty() ? "no recognition model, stops will answer \"1\"" : "model " + model);
        return {};
    }
    case CommandKind::kStart: {
        std::string error;
        if (recorder_->Start(&error))
            LOG(INFO) << "start " << command.language << ": recording from " << recorder_->DescribeSource();
        else
            LOG(WARNING) << "start " << command.language << ": cannot record: " << error;
        return {};
    }
    case CommandKind::kStopQuick:
        LOG(INFO) << "stop_quick: " << (recorder_->Discard() ? "recording dropped" : "nothing was recording");
        return {};
    case CommandKind::kStop:
        return Stop(command);
    }
    return {};
}

std::string SpeechService::Stop(const Command& command) {
    const std::string what = "stop " + command.token + " " + command.language;
    TakenRecording recording = recorder_->Take();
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
    const double seconds = static_cast<double>(recording.samples.size()) / kRecognitionRate;
    std::string error;
    std::shared_ptr<Recognizer> recognizer = recognizers_->Get(command.language, &error);
    if (!recognizer) {
        LOG(WARNING) << what << ": " << error << ", answering \"1\"";
        return std::string(kRecognizerFailedReply);
    }
    VLOG(1) << what << ": recognizing " << seconds << " s of audio";
    auto begun = std::chrono::steady_clock::now();
    Recognition result = recognizer->Recognize(recording.samples);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    switch (result.status) {
    case Recognition::Status::kNoSpeech:
        LOG(INFO) << what << ": no speech in " << seconds << " s of audio, answering \"0\"";
        return std::string(kNoSpeechReply);
    case Recognition::Status::kFailed:
        LOG(WARNING) << what << ": " << recognizer->Describe() << " failed: " << result.error
                     << ", answering \"1\"";
        return std::string(kRecognizerFailedReply);
    case Recognition::Status::kText:
        break;
    }
    LOG(INFO) << what << ": heard \"" << result.text << "\" in " << seconds << " s of audio (decoded in " << took
              << " s)";
    return FormatRecognizedReply(command.token, result.text);
}

}  // namespace speech
