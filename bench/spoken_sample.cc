/*
 * Supplies the benches with a spoken sample and an English recognizer. LoadSpokenSample takes the
 * WAVE path and run count from the command line, or synthesizes speech with espeak-ng and pads it
 * with sox when no path is given, then reads and converts the file and fills in its duration.
 * LoadEnglishRecognizer loads PocketSphinx from the default model root, and Median picks the
 * middle timing.
 */
#include "bench/spoken_sample.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "outside/speech_recognizer/english_model.h"
#include "outside/speech_recognizer/pocketsphinx_recognizer.h"
#include "outside/speech_recognizer/resample.h"
#include "outside/speech_recognizer/wav_file.h"
#include "tests/support/child_process.h"

namespace bench {
namespace {

bool MakeSample(const std::filesystem::path& path) {
    const std::string bare = path.string() + ".bare.wav";
    int status = -1;
    testsupport::RunAndCapture({"espeak-ng", "-v", "en-us+f2", "-s", "140", "-w", bare,
                                "please call me tomorrow morning. the weather is nice today. what time is it"},
                               &status);
    if (status != 0) return false;
    // Adds 0.3 s of silence before and after the synthesized speech.
    testsupport::RunAndCapture({"sox", bare, path.string(), "pad", "0.3", "0.3"}, &status);
    return status == 0;
}

}  // namespace

bool LoadSpokenSample(int argc, char** argv, const std::filesystem::path& scratch, SpokenSample* sample) {
    sample->wav = argc > 1 ? std::filesystem::path(argv[1]) : scratch / "sample.wav";
    // Zero, negative or non-numeric text (atoi gives 0) becomes 1 run; without the argument there
    // are five runs.
    sample->runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (argc <= 1 && !MakeSample(sample->wav)) {
        std::fprintf(stderr, "espeak-ng or sox failed\n");
        return false;
    }
    speech::PcmAudio audio;
    std::string error;
    if (!speech::ReadWavFile(sample->wav, &audio, &error) ||
        !speech::ToRecognitionFormat(audio.samples, audio.channels, audio.sample_rate, &sample->samples, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    // For example, 48000 converted samples at a rate of 16000 give 3.0 s.
    sample->seconds = static_cast<double>(sample->samples.size()) / speech::kRecognitionRate;
    return true;
}

std::unique_ptr<speech::Recognizer> LoadEnglishRecognizer() {
    const std::filesystem::path models = std::filesystem::path(speech::kDefaultModelRoot) / speech::kEnglishModel;
    std::string error;
    std::unique_ptr<speech::Recognizer> recognizer = speech::PocketSphinxRecognizer::Load(
        {models / "en-us", models / "en-us.lm.bin", models / "cmudict-en-us.dict"}, &error);
    if (!recognizer) std::fprintf(stderr, "%s\n", error.c_str());
    return recognizer;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper middle value: four values give index 2.
    return values[values.size() / 2];
}

}  // namespace bench
