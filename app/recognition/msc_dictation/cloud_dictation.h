#pragma once
// What the main window sees of the msc dictation: start it once at window initialisation
// with the address of its language index, send it commands ("s" from the battery warning;
// "r" start listening and "q" quit are there too). Results arrive through the window's
// DeliverAnsiText as narrow text of the locale, failures of a stop through ShowStatusText,
// and every stop sends the key-up report through the callback given here.
//
//   auto msc = LoadMscLibrary(ExecutableFolder(), &error);       // msc_library.h
//   auto wave_in = MakeWaveInSystem("PARLOMO_CAPTURE_WAV");       // platform/wave_in.h
//   CloudDictation dictation(window, [&](int code) { reports.SendKeyUpReport(code); }, *msc, *wave_in);
//   dictation.Start(&language_index);
//   dictation.SendCommand('s');
//
// Threads: SendCommand may be called from any thread; Start and the destructor from the
// owner's thread (the UI's). Destruction sends the quit command and waits for the login
// thread, which first stops a dictation in progress (up to the time msc needs to finish its
// result).
#include <memory>
#include <thread>

#include "app/recognition/msc_dictation/iat_record.h"

namespace parlomo {

class CloudDictation {
public:
    // Every reference must outlive the object.
    CloudDictation(ResultOperations& results, KeyUpReport key_up_report, MscCalls& msc, WaveInSystem& wave_in);
    ~CloudDictation();
    CloudDictation(const CloudDictation&) = delete;
    CloudDictation& operator=(const CloudDictation&) = delete;

    // Starts the login thread with the language index as it is now: it is read here, on the
    // owner's thread, so that a language change on that thread cannot race the login
    // thread's read. Later calls do nothing. A null index ends the thread at once. A
    // command sent before the controller runs waits for it. False when the thread could not
    // be started (logged).
    bool Start(const int* language_index);

    void SendCommand(char command) { controller_.SetCommand(command); }

private:
    IatRecord controller_;
    int language_index_ = 0;  // the login thread's copy
    std::thread login_thread_;
};

}  // namespace parlomo
