/*
 * Binds the msc and SDK libraries from the executable's folder on first use and owns them, with
 * the sound input and both clients. StartCloudDictation and InitSdkRecorder build their client
 * only once. Shutdown, which the destructor also runs, destroys the clients before the libraries
 * and sound input they refer to.
 */
#include "app/recognition/program_recognition_clients.h"

#include <glog/logging.h>

#include <string>

#include "app/housekeeping/usage_reports.h"
#include "app/recognition/msc_dictation/cloud_dictation.h"
#include "app/recognition/msc_dictation/msc_library.h"
#include "app/recognition/sdk_recorder/sdk_library.h"
#include "app/recognition/sdk_recorder/sdk_recorder_client.h"
#include "platform/wave_in.h"

namespace parlomo {

ProgramRecognitionClients::ProgramRecognitionClients(UsageReports* reports) : reports_(reports) {}

ProgramRecognitionClients::~ProgramRecognitionClients() { Shutdown(); }

void ProgramRecognitionClients::StartCloudDictation(const int* language_index, ResultOperations& results) {
    // A second call does nothing; the running dictation keeps its first language pointer and
    // results.
    if (cloud_dictation_) return;
    std::string error;
    msc_ = LoadMscLibrary(ExecutableFolder(), &error);
    if (!msc_) {
        // Without the library there is no msc dictation; everything else works as before.
        LOG(WARNING) << "msc dictation is not available: " << error;
        return;
    }
    wave_in_ = MakeWaveInSystem("PARLOMO_CAPTURE_WAV");
    // The lambda copies the pointer instead of capturing this, and a null reports skips the key-up
    // report.
    UsageReports* reports = reports_;
    cloud_dictation_ = std::make_unique<CloudDictation>(
        results,
        [reports](int code) {
            if (reports) reports->SendKeyUpReport(code);
        },
        *msc_, *wave_in_);
    cloud_dictation_->Start(language_index);
}

void ProgramRecognitionClients::SendCloudDictationCommand(char command) {
    if (cloud_dictation_) cloud_dictation_->SendCommand(command);
}

bool ProgramRecognitionClients::InitSdkRecorder(const char* capability_key, ResultOperations& results) {
    // A repeat call returns the state of the first Init without loading again.
    if (sdk_recorder_) return sdk_recorder_->initialised();
    std::string error;
    sdk_ = SdkLibraries::Load(ExecutableFolder(), &error);
    if (!sdk_) {
        LOG(WARNING) << "the SDK recorder is not available: " << error;
        return false;
    }
    sdk_recorder_ = std::make_unique<SdkRecorderClient>(sdk_->calls(), results);
    // A failed Init leaves sdk_recorder_ in place, so later calls return false without retrying.
    return sdk_recorder_->Init(capability_key);
}

void ProgramRecognitionClients::Shutdown() {
    // The dictation's threads use the sound input and the library: they end first.
    cloud_dictation_.reset();
    // The recorder client holds sdk_->calls(), so it goes before sdk_; resetting null pointers
    // makes a second Shutdown do nothing.
    sdk_recorder_.reset();
    sdk_.reset();
    msc_.reset();
    wave_in_.reset();
}

}  // namespace parlomo
