#pragma once
// The recognition back-ends that the main window prepares at initialisation beside the
// local speech service: the msc dictation (its login thread and controller) and the SDK
// recorder client. The voice key does not drive them; the battery warning stops the msc
// dictation, and either may deliver text through the window's result operations.
#include "app/shell/result_operations.h"

namespace parlomo {

class RecognitionClients {
public:
    virtual ~RecognitionClients() = default;

    // Starts the msc dictation's login thread, which reads *language_index when it runs;
    // `language_index` and `results` must stay valid until Shutdown.
    virtual void StartCloudDictation(const int* language_index, ResultOperations& results) = 0;
    // A command for the msc dictation controller ('s' stops listening).
    virtual void SendCloudDictationCommand(char command) = 0;
    // Prepares the SDK recorder for `capability_key`; false (logged) when it could not, and
    // the program goes on without it.
    virtual bool InitSdkRecorder(const char* capability_key, ResultOperations& results) = 0;
    // Ends both and waits for their threads: nothing calls the result operations afterwards.
    virtual void Shutdown() = 0;
};

}  // namespace parlomo
