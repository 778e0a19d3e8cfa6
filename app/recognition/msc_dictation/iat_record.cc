/*
 * Drives msc dictation: the login thread logs in, picks session parameters by language index and
 * runs a loop waiting on CommandEvents. A polling thread turns the character in command_ into
 * start, stop or quit events; every stop reports its code through the key-up callback, and quit
 * ends both threads before the recognizer is released.
 */
#include "app/recognition/msc_dictation/iat_record.h"

#include <cstring>
#include <glog/logging.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "app/recognition/language_table.h"
#include "app/recognition/msc_dictation/result_text.h"

namespace parlomo {

void CommandEvents::Signal(Event event) {
    {
        std::lock_guard lock(mutex_);
        set_[event] = true;
    }
    signalled_.notify_all();
}

// Several pending events are returned one per call in the order start, stop, quit, each cleared as
// it is returned.
CommandEvents::Event CommandEvents::WaitAny() {
    std::unique_lock lock(mutex_);
    signalled_.wait(lock, [this] { return set_[kStart] || set_[kStop] || set_[kQuit]; });
    for (Event event : {kStart, kStop, kQuit}) {
        if (set_[event]) {
            set_[event] = false;
            return event;
        }
    }
    return kQuit;  // not reached: the wait ends only with one set
}

IatRecord::IatRecord(MscCalls& msc, WaveInSystem& wave_in, ResultOperations& results, KeyUpReport key_up_report)
    : msc_(msc), wave_in_(wave_in), results_(results), key_up_report_(std::move(key_up_report)) {}

// user is the IatRecord set as notices.user in Run; the text is converted from the encoding named
// in the session parameters before delivery.
void IatRecord::OnResult(const char* result, char is_last, void* user) {
    auto* self = static_cast<IatRecord*>(user);
    // The words themselves only in the debug log.
    LOG(INFO) << "Result: " << (result ? std::strlen(result) : 0) << " bytes";
    VLOG(1) << "Result: [ " << (result ? result : "") << " ]";
    self->results_.DeliverAnsiText(ResultToNarrow(result, self->result_encoding_), is_last != 0);
}

void IatRecord::OnSpeechBegin(void*) { LOG(INFO) << "Start Listening..."; }

void IatRecord::OnSpeechEnd(int reason, void*) {
    if (reason != 0) LOG(WARNING) << "Recognizer error " << reason;
    else LOG(INFO) << "Speaking done ";
}

void IatRecord::PollCommands() {
    for (;;) {
        // Commands are read every millisecond; a 'q' is left in place and ends this thread after
        // signalling quit.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        char command = command_.load();
        switch (command) {
        case 'r':
        case 'R':
            // Cleared only if no new command came in meanwhile.
            command_.compare_exchange_strong(command, 0);
            events_.Signal(CommandEvents::kStart);
            break;
        case 's':
        case 'S':
            command_.compare_exchange_strong(command, 0);
            events_.Signal(CommandEvents::kStop);
            break;
        case 'q':
        case 'Q':
            events_.Signal(CommandEvents::kQuit);
            return;
        default: break;
        }
    }
}

void IatRecord::Stop() {
    int rc = sr_stop_listening(&recognizer_);
    // The key-up report is sent for every stop, with 0 on success too.
    if (key_up_report_) key_up_report_(rc);
    if (rc == 0) return;
    LOG(WARNING) << "stop listening failed " << rc;
    if (rc == MSC_ERROR_NET_TIMEOUT || rc == MSC_ERROR_SESSION_EXPIRED) results_.ShowStatusText(kCheckNetworkText, true);
    else if (rc == MSC_ERROR_NO_SPEECH) results_.ShowStatusText(kNothingHeardText, true);
}

void IatRecord::Run(const char* session_parameters) {
    // A null parameter string is read as the default one, so OnResult still knows which encoding
    // to convert from.
    result_encoding_ = ResultEncodingOf(session_parameters ? session_parameters : kDefaultSessionParameters);
    SpeechRecNotices notices;
    notices.on_result = OnResult;
    notices.on_speech_begin = OnSpeechBegin;
    notices.on_speech_end = OnSpeechEnd;
    notices.user = this;
    if (sr_init(&recognizer_, session_parameters, kSpeechFromMic, kWaveMapper, notices, &msc_, &wave_in_) != 0) {
        LOG(WARNING) << "speech recognizer init failed";
        return;
    }

    std::thread poller;
    try {
        poller = std::thread([this] { PollCommands(); });
    } catch (const std::system_error& e) {
        LOG(WARNING) << "create thread failed: " << e.what();
    }
    // If the poller could not start, the loop is skipped and the recognizer is released at once,
    // so no command is acted on.
    for (bool quit = false; poller.joinable() && !quit;) {
        switch (events_.WaitAny()) {
        case CommandEvents::kStart: {
            int rc = sr_start_listening(&recognizer_);
            if (rc != 0) LOG(WARNING) << "start listen failed " << rc;
            break;
        }
        case CommandEvents::kStop: Stop(); break;
        case CommandEvents::kQuit:
            // Unlike Stop, the code of this stop is neither reported nor checked.
            sr_stop_listening(&recognizer_);
            quit = true;
            LOG(WARNING) << "sr_stop_listening isquit" << quit;
            break;
        }
    }
    if (poller.joinable()) poller.join();
    sr_release(&recognizer_);
}

int IatRecord::RunLoginThread(const int* language_index) {
    if (language_index == nullptr) return 1;
    int index = *language_index;
    // An index outside 0..6 falls back to 0, as in MscSessionParametersFor; the log below still
    // shows the index as given, e.g. 24 with the first string.
    if (index < 0 || index >= kMscSessionParameterCount) index = 0;
    int rc = msc_.Login(nullptr, nullptr, kMscLoginParameters);
    // A failed login is only logged; the recognizer is still run.
    if (rc != MSC_SUCCESS) LOG(WARNING) << "MSPLogin failed , Error code " << rc;
    // The parameters stay as chosen here until the program restarts: say which.
    LOG(INFO) << "msc dictation for language " << *language_index << ": " << MscSessionParametersFor(index);
    Run(MscSessionParametersFor(index));
    return 0;
}

}  // namespace parlomo
