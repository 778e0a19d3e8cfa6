#pragma once
// One msc dictation session at a time over the microphone: the recorder's buffers are
// streamed to the session as they come back, results are fetched whenever the session has
// one, and the session ends on the end of speech, on a stop or on an error.
//
//   SpeechRecognizer sr;
//   sr_init(&sr, params, kSpeechFromMic, kWaveMapper, notices, &msc, &wave_in);
//   sr_start_listening(&sr);   ...   sr_stop_listening(&sr);
//   sr_release(&sr);
//
// Functions return 0 on success; the negative codes are the recognizer's own (-1 no input
// device, -2 out of memory, -3 no recognizer, -4 recorder failure, -5 already listening),
// positive ones are msc's error codes. Failures are logged here.
//
// Threads: init, start, stop and release run on the caller's thread (one at a time). The
// recorder's message thread writes the audio and fetches results in between; the
// recognizer's lock keeps the two apart, and is never held while a stop waits for the
// recorder's buffers to come back. The notices run on whichever of the two threads ends
// or advances the session, under that lock: they must not call back into the recognizer.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "app/recognition/msc_dictation/dictation_recorder.h"
#include "app/recognition/msc_dictation/msc_calls.h"

namespace parlomo {

enum SpeechAudioSource : int {
    kSpeechFromMic = 0,
    kSpeechFromUser = 1,  // the caller writes the audio with sr_write_audio
};

// What the recognizer tells its owner; any of the functions may be null.
struct SpeechRecNotices {
    // A piece of the result in the session's result encoding; `is_last` ends the result.
    void (*on_result)(const char* result, char is_last, void* user) = nullptr;
    void (*on_speech_begin)(void* user) = nullptr;
    // `reason` 0: the end of speech was detected; otherwise the error that ended the session.
    void (*on_speech_end)(int reason, void* user) = nullptr;
    void* user = nullptr;
};

// The parameters used when sr_init is given none.
inline constexpr char kDefaultSessionParameters[] =
    "sub = iat, domain = iat, language = en_us, accent = mandarin, sample_rate = 16000, "
    "result_type = plain, result_encoding = gb2312";

// How long a stop waits for the recorder's buffers to come back. The device gives back
// every buffer after its reset and each delivery is one audio write, so this is reached only
// when msc blocks a write that long; the stop then fails (-4) and may be repeated.
inline constexpr std::chrono::milliseconds kRecorderStopLimit{10000};
// Between two result fetches after the last audio.
inline constexpr std::chrono::milliseconds kResultFetchInterval{100};

struct SpeechRecognizer {
    int audio_source = kSpeechFromMic;
    SpeechRecNotices notices;
    const char* session_id = nullptr;  // owned by msc; null when no session is open
    int endpoint_status = 0;           // 3: the end of speech was detected
    int recog_status = 0;              // 0: a result can be fetched now; 5: complete
    int audio_status = MSC_AUDIO_SAMPLE_FIRST;
    Recorder* recorder = nullptr;
    std::atomic<int> state{0};  // 0 idle, 1 listening
    std::unique_ptr<char[]> session_parameters;
    MscCalls* msc = nullptr;
    std::mutex lock;  // everything above but `state` is touched under it
};

// `msc` and `wave_in` (microphone only) must outlive the recognizer. -3 also when `msc` is
// null.
int sr_init(SpeechRecognizer* sr, const char* session_parameters, int audio_source, int device_id,
            const SpeechRecNotices& notices, MscCalls* msc, WaveInSystem* wave_in);
int sr_start_listening(SpeechRecognizer* sr);
int sr_write_audio(SpeechRecognizer* sr, const char* data, unsigned int length);
int sr_stop_listening(SpeechRecognizer* sr);
void sr_release(SpeechRecognizer* sr);

}  // namespace parlomo
