#include "cloud_recognition.h"

#include <algorithm>

#include "sdk/include/kwo_asr.h"
#include "sdk/include/kwo_sys.h"

namespace {

// Real-time callers hand the audio over as it comes; 100 ms is a usual capture buffer.
constexpr int kPieceMilliseconds = 100;

// Sends the whole file in one call and receives the result with it.
int RecognizeOneShot(int session, const WavAudio& audio, AsrRecogResult* result,
                     std::string* step) {
    *step = "kwo_asr_recog";
    return kwo_asr_recog(session, audio.samples.data(),
                         static_cast<uint32_t>(audio.samples.size() * 2), nullptr, nullptr,
                         result);
}

// Feeds 100 ms pieces while the engine answers 211 ("go on"); 214 would mean that its
// voice detector (vadSwitch=yes) heard the end of speech, so the rest is not needed.
// A call without audio fetches the result.
int RecognizeRealTime(int session, const WavAudio& audio, AsrRecogResult* result,
                      std::string* step) {
    const size_t piece = static_cast<size_t>(audio.sample_rate) * kPieceMilliseconds / 1000;
    *step = "kwo_asr_recog (audio)";
    for (size_t at = 0; at < audio.samples.size(); at += piece) {
        const size_t count = std::min(piece, audio.samples.size() - at);
        int rc = kwo_asr_recog(session, audio.samples.data() + at,
                               static_cast<uint32_t>(count * 2), nullptr, nullptr, result);
        kwo_asr_free_recog_result(result);
        if (rc == KWO_PROGRESS_END_OF_SPEECH) break;
        if (rc != KWO_PROGRESS_CONTINUE) return rc;
    }
    *step = "kwo_asr_recog (fetch)";
    return kwo_asr_recog(session, nullptr, 0, nullptr, nullptr, result);
}

std::string SessionConfig(const Options& options, const WavAudio& audio) {
    std::string config = "capkey=asr.cloud.freetalk";
    config += audio.sample_rate == 8000 ? ",audioformat=pcm8k16bit" : ",audioformat=pcm16k16bit";
    config += ",encode=" + options.encode;
    // The whole file goes to the service, as it is: the recognizer does better with the
    // quiet around the words than with the voiced part the engine's detector would keep.
    // In real time each piece is a request of its own; a busy service may answer one late,
    // so the engine waits for each as long as it allows (netTimeout, seconds).
    config += options.realtime ? ",realtime=yes,netTimeout=30" : ",realtime=no";
    config += ",vadSwitch=no";
    config += ",candnum=1";
    return config;
}

}  // namespace

Recognition RecognizeWithCloud(const Options& options, const WavAudio& audio) {
    Recognition out;
    // authpath: kwo_sys keeps the device identity and the usage records there.
    const std::string sys_config = "appKey=" + options.app_key +
                                   ",developerKey=" + options.developer_key +
                                   ",cloudUrl=" + options.url + ",authpath=./,loglevel=0";
    out.step = "kwo_init";
    out.code = kwo_init(sys_config.c_str());
    if (out.code != 0) return out;

    out.step = "kwo_asr_init";
    out.code = kwo_asr_init("initCapkeys=asr.cloud.freetalk");
    if (out.code == 0) {
        int session = -1;
        out.step = "kwo_asr_session_start";
        out.code = kwo_asr_session_start(SessionConfig(options, audio).c_str(), &session);
        if (out.code == 0) {
            AsrRecogResult result{nullptr, 0};
            out.code = options.realtime ? RecognizeRealTime(session, audio, &result, &out.step)
                                        : RecognizeOneShot(session, audio, &result, &out.step);
            if (out.code == 0 && result.count > 0) out.text = result.items[0].text;
            kwo_asr_free_recog_result(&result);
            int stopped = kwo_asr_session_stop(session);
            if (out.code == 0 && stopped != 0) {
                out.code = stopped;
                out.step = "kwo_asr_session_stop";
            }
        }
        int released = kwo_asr_release();
        if (out.code == 0 && released != 0) {
            out.code = released;
            out.step = "kwo_asr_release";
        }
    }
    kwo_release();
    return out;
}
