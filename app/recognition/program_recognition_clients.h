#pragma once
// The program's recognition clients: the msc library from the program's folder with the
// sound card (or the file named by PARLOMO_CAPTURE_WAV), and the SDK recorder client with
// kwo_sys and the recorder library from the same folder. Both are bound at run time: without
// them the program works as before.
#include <memory>

#include "app/recognition/recognition_clients.h"

namespace parlomo {

class CloudDictation;
class MscCalls;
class SdkLibraries;
class SdkRecorderClient;
class UsageReports;
class WaveInSystem;

class ProgramRecognitionClients : public RecognitionClients {
public:
    // `reports` (may be null) sends the key-up report after each msc stop; it must outlive
    // this object.
    explicit ProgramRecognitionClients(UsageReports* reports);
    ~ProgramRecognitionClients() override;

    void StartCloudDictation(const int* language_index, ResultOperations& results) override;
    void SendCloudDictationCommand(char command) override;
    bool InitSdkRecorder(const char* capability_key, ResultOperations& results) override;
    void Shutdown() override;

private:
    UsageReports* reports_;
    std::unique_ptr<WaveInSystem> wave_in_;
    std::unique_ptr<MscCalls> msc_;
    std::unique_ptr<CloudDictation> cloud_dictation_;
    std::unique_ptr<SdkLibraries> sdk_;
    std::unique_ptr<SdkRecorderClient> sdk_recorder_;
};

}  // namespace parlomo
