#pragma once
// One session of a local engine: gathers the audio, finds the end of speech in real time,
// and decodes with PocketSphinx when the result is asked for.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/local_engines/sphinx_decoder.h"
#include "sdk/common/vad_detecter.h"
#include "sdk/include/kwo_asr_plugin.h"

namespace local_engine {

class LocalEngine {
public:
    // `grammar` empty for free talk.
    int Start(const KwoConfigMap& config, const std::string& model_folder,
              const std::string& grammar);
    int Recog(const void* voice, uint32_t length, const KwoConfigMap& config,
              AsrRecogResult* result);
    int Cancel();

private:
    int Feed(const uint8_t* bytes, uint32_t length, const KwoConfigMap& config);
    int Decode(AsrRecogResult* result);

    SphinxDecoder decoder_;
    bool realtime_ = false;
    bool vad_on_ = true;
    bool ended_ = false;
    KwoConfigMap start_config_;
    std::vector<int16_t> samples_;
    bool has_odd_byte_ = false;  // audio pieces may split a sample
    uint8_t odd_byte_ = 0;
    std::unique_ptr<kwo::VadDetecter> vad_;
    std::atomic<bool> cancel_{false};
};

}  // namespace local_engine
