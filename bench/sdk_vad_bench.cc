// Voice detection speed as multiples of real time on one core, with the bare Speex encoder
// (the engine detector's own work) measured on the same audio as its reference; and the
// configuration parse-and-check rate.
#include <benchmark/benchmark.h>
#include <speex/speex.h>

#include <vector>

#include "sdk/asr/asr_key_tables.h"
#include "sdk/common/config_assistant.h"
#include "sdk/common/config_map.h"
#include "sdk/common/vad_detecter.h"
#include "sdk/tests/speech_audio.h"

namespace {

// Ten seconds: spoken sentences between pauses, as a dictation stream looks.
const sdktest::Pcm& Audio() {
    static const sdktest::Pcm audio = [] {
        sdktest::Pcm sentence = sdktest::Speak("what is the weather like today");
        sdktest::Pcm pcm;
        while (pcm.size() < 10 * 16000) {
            pcm.insert(pcm.end(), sentence.begin(), sentence.end());
            sdktest::Pcm pause = sdktest::Silence(700);
            pcm.insert(pcm.end(), pause.begin(), pause.end());
        }
        pcm.resize(10 * 16000);
        return pcm;
    }();
    return audio;
}

void RunDetector(benchmark::State& state, const char* mode) {
    const sdktest::Pcm& audio = Audio();
    // Head and tail detection off so that the detector works through all of the audio.
    kwo::ConfigMap config{{"vadmode", mode}, {"vadhead", "0"}, {"vadtail", "0"},
                          {"maxseconds", "60"}};
    for (auto _ : state) {
        kwo::VadDetecter vad;
        vad.Start(config);
        kwo::VadReport report;
        for (size_t offset = 0; offset < audio.size(); offset += 1600) {  // 100 ms pieces
            vad.AppendVoice(offset == 0 ? 0 : 1, audio.data() + offset, 3200, &report);
        }
        benchmark::DoNotOptimize(report.status);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_EnergyDetector(benchmark::State& state) { RunDetector(state, "energy"); }
void BM_EngineDetector(benchmark::State& state) { RunDetector(state, "engine"); }

// The reference: the wideband encoder with the engine detector's settings, frame by frame.
void BM_BareSpeexEncoder(benchmark::State& state) {
    const sdktest::Pcm& audio = Audio();
    for (auto _ : state) {
        void* encoder = speex_encoder_init(&speex_wb_mode);
        int on = 1, off = 0, quality = 8, complexity = 3, high = 3, low = 6, frame = 0;
        speex_encoder_ctl(encoder, SPEEX_SET_VAD, &on);
        speex_encoder_ctl(encoder, SPEEX_SET_VBR, &off);
        speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
        speex_encoder_ctl(encoder, SPEEX_SET_COMPLEXITY, &complexity);
        speex_encoder_ctl(encoder, SPEEX_SET_HIGH_MODE, &high);
        speex_encoder_ctl(encoder, SPEEX_SET_LOW_MODE, &low);
        speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frame);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<spx_int16_t> copy(audio.begin(), audio.end());
        for (size_t offset = 0; offset + frame <= copy.size(); offset += frame) {
            speex_bits_reset(&bits);
            speex_encode_int(encoder, copy.data() + offset, &bits);
        }
        speex_bits_destroy(&bits);
        speex_encoder_destroy(encoder);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ConfigParseAndCheck(benchmark::State& state) {
    const char* text =
        "capkey=asr.cloud.freetalk, audioformat=pcm16k16bit, realtime=yes, vadmode=engine,"
        "vadhead=3000, vadtail=500, maxseconds=30, candnum=3, netTimeout=8, property=chinese_16k";
    const kwo::KeyTable table = kwo::SessionKeyTable();
    for (auto _ : state) {
        kwo::ConfigMap map;
        kwo::ParseConfig(text, &map);
        int rc = kwo::ConfigAssistant::CheckAndRebuild(map, table.rows, table.count);
        rc |= kwo::CheckVadConfigRanges(map);
        benchmark::DoNotOptimize(rc);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EnergyDetector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineDetector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSpeexEncoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigParseAndCheck);

}  // namespace

// KWO_LOG and kwo_get_error_info come from kwo_sys, which is linked but not initialized:
// nothing is written.
BENCHMARK_MAIN();
