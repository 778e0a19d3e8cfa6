#pragma once
// The spoken sample the recognition benches time: the WAVE file named on the command line,
// or three sentences made by espeak-ng with 300 ms of quiet either side, as 16 kHz mono.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "outside/speech_recognizer/recognizer.h"

namespace bench {

struct SpokenSample {
    std::filesystem::path wav;     // the file read (made in `scratch` unless named)
    std::vector<int16_t> samples;  // 16 kHz mono
    double seconds = 0;
    int runs = 5;
};

// argv: [WAVE file] [runs]. False, with the cause printed on standard error, when the
// sample cannot be made or read.
bool LoadSpokenSample(int argc, char** argv, const std::filesystem::path& scratch, SpokenSample* sample);

// The English PocketSphinx model of this installation, loaded; null, with the cause printed
// on standard error, when it does not load.
std::unique_ptr<speech::Recognizer> LoadEnglishRecognizer();

double Median(std::vector<double> values);

}  // namespace bench
