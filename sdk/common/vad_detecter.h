#pragma once
// The front end of voice activity detection: starts a detector from a configuration map
// (audioformat, vadmode, vadhead, vadtail, vadThreshold, maxseconds), feeds it audio and
// reports a status per call. Used by kwo_asr's voice check and by the engine plug-ins to
// find the end of speech.
#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/common/config_map.h"
#include "sdk/common/detect_wav.h"

namespace kwo {

enum VadStatus {
    kVadContinue = 0,      // nothing decided yet
    kVadEndByCaller = 1,   // the caller ended the audio, or sent none
    kVadBufferFull = 2,    // maxseconds reached
    kVadBegin = 3,         // voice start found
    kVadEnd = 4,           // voice end found
    kVadNoVoice = 5        // no voice within the head time
};

enum VadFlag { kVadFlagStart = 0, kVadFlagContinue = 1, kVadFlagEnd = 2 };

struct VadReport {
    int status = kVadContinue;
    const int16_t* voice = nullptr;  // owned by the detecter, valid until its next call
    uint32_t voice_bytes = 0;
};

class VadDetecter {
public:
    VadDetecter() = default;
    VadDetecter(const VadDetecter&) = delete;
    VadDetecter& operator=(const VadDetecter&) = delete;

    // 0; 7 for an audio format other than pcm16k16bit/pcm8k16bit or an unknown vadmode;
    // -1 when the detector cannot be set up. Replaces any previous detector.
    int Start(const ConfigMap& config);
    // Feeds `bytes` bytes of 16-bit PCM (an odd last byte is ignored). 203 when flags 1 and 2
    // come before a successful start. The voice is reported once the detection has finished
    // (status 1, 2, 4 or 5) after voice began.
    int AppendVoice(int flag, const void* data, uint32_t bytes, VadReport* report);
    // The voice gathered since the previous take; for callers that stream the voice on
    // while detection goes on. Valid until the next call.
    const std::vector<int16_t>& TakeVoice();
    void Stop();

    bool started() const { return started_; }
    bool voiceBegun() const { return voice_begun_; }
    bool finished() const { return finished_; }
    const DetectWav* detector() const { return detector_.get(); }

private:
    std::unique_ptr<DetectWav> detector_;
    std::vector<int16_t> voice_;
    bool started_ = false;
    bool voice_begun_ = false;
    bool finished_ = false;
    bool buffer_full_ = false;
    int last_status_ = kVadContinue;
};

}  // namespace kwo
