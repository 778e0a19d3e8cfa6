#pragma once
// The program's client of the SDK recorder library. At start-up the main window hands it
// the capability key of the language (CapabilityKeyFor) once: it reads the account file,
// starts kwo_sys, checks the capability, initialises the recorder with its callbacks and,
// for a local grammar capability, loads the grammar file. The program never starts a
// recording through it; whatever final result the recorder reports is typed through the
// main window's result operations.
//
// Threads: construct, Init and destroy on the UI thread. The callbacks run on the
// recorder's threads and only call ResultOperations::DeliverAnsiText, which workers may call.
// kwo_sys and the recorder are one per process: keep one client.
#include <atomic>
#include <ctime>
#include <iostream>
#include <ostream>

#include "app/recognition/sdk_recorder/account_info.h"
#include "app/recognition/sdk_recorder/capability_check.h"
#include "app/recognition/sdk_recorder/sdk_library.h"
#include "app/shell/result_operations.h"
#include "sdk/include/kwo_asr_recorder.h"

namespace parlomo {

class SdkRecorderClient {
public:
    // `sdk` (see sdk_library.h) and `results` must outlive the client. The account reader's
    // two messages go to `console`.
    SdkRecorderClient(const SdkCalls& sdk, ResultOperations& results, std::ostream& console = std::cout);
    // Releases the recorder and kwo_sys when Init left them initialised; the recorder waits
    // for its callbacks to return, so none runs after this.
    ~SdkRecorderClient();
    SdkRecorderClient(const SdkRecorderClient&) = delete;
    SdkRecorderClient& operator=(const SdkRecorderClient&) = delete;

    // True when the SDK is ready for `capability_key`. Every failure is logged with its cause
    // and leaves nothing of the SDK initialised; the program goes on without it. A second
    // call after a successful one is refused.
    bool Init(const char* capability_key);

    bool initialised() const { return recorder_initialised_; }
    // What the capability check found (-1 when the list does not hold the key).
    CapabilityInfo capability() const { return capability_; }
    // The id of the loaded grammar, -1 when none.
    int grammar_id() const { return grammar_id_; }
    // clock() ticks when the recorder last reported the end of speech; 0 before.
    std::clock_t recognition_start() const { return recognition_start_.load(); }
    // The record handed to the recorder; every user-data slot points to this client.
    const AsrRecorderCallbacks& callbacks() const { return callbacks_; }

private:
    bool InitRecorder();
    bool LoadGrammar();
    void ReleaseSdk();

    static void OnEvent(RECORDER_EVENT event, void* user_data);
    static int OnVoiceData(const void* data, uint32_t length, void* user_data);
    static void OnRecognized(RECORDER_EVENT event, AsrRecogResult* result, void* user_data);
    static void OnError(RECORDER_EVENT event, int code, void* user_data);
    static void OnProgress(RECORDER_EVENT event, AsrRecogResult* result, void* user_data);

    const SdkCalls& sdk_;
    ResultOperations& results_;
    std::ostream& console_;
    AccountInfo account_;
    CapabilityInfo capability_;
    int grammar_id_ = -1;
    std::atomic<std::clock_t> recognition_start_{0};
    AsrRecorderCallbacks callbacks_{};
    bool sys_initialised_ = false;
    bool recorder_initialised_ = false;
};

}  // namespace parlomo
