// Prints the real-time factor (processing seconds / audio seconds; lower is faster) of
// recognizing one spoken sample two ways, in the same run:
//   reference  the bare PocketSphinx decode of the 16 kHz samples, decoder already loaded;
//   service    "start" then "stop" to a running speech_service over TCP on loopback, timed
//              from sending the stop to receiving the answer (recording taken over,
//              decode, JSON reply), with the file delivered at once.
// usage: speech_service_bench [WAVE file] [runs]   (default: a sentence made by espeak-ng)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/spoken_sample.h"
#include "outside/speech_recognizer/recognizer.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir dir;
    bench::SpokenSample sample;
    if (!bench::LoadSpokenSample(argc, argv, dir.path(), &sample)) return 1;
    const std::filesystem::path& wav = sample.wav;
    const std::vector<int16_t>& samples = sample.samples;
    const int runs = sample.runs;
    const double audio_seconds = sample.seconds;

    std::unique_ptr<speech::Recognizer> recognizer = bench::LoadEnglishRecognizer();
    if (!recognizer) return 1;
    std::vector<double> bare;
    std::string bare_text;
    for (int i = 0; i < runs; ++i) {
        auto begun = Clock::now();
        speech::Recognition result = recognizer->Recognize(samples);
        bare.push_back(Seconds(Clock::now() - begun));
        bare_text = result.text;
    }

    const int port = testsupport::FreeTcpPort();
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "speech_service").string();
    testsupport::ChildProcess service({program, "--port", std::to_string(port), "--wav", wav.string(), "--wav-at-once"},
                                      {}, (dir / "service.log").string());
    if (!testsupport::WaitUntil([&] { return testsupport::TcpPortOpen(port); })) {
        std::fprintf(stderr, "speech_service did not start\n");
        return 1;
    }
    testsupport::TcpExchange(port, "start|en_US", 100);  // the first stop also waits for the decoder to load: not timed
    testsupport::TcpExchange(port, "stop|0|en_US", 10000);
    std::vector<double> round_trips;
    std::string reply;
    for (int i = 0; i < runs; ++i) {
        testsupport::TcpExchange(port, "start|en_US", 100);
        auto begun = Clock::now();
        reply = testsupport::TcpExchange(port, "stop|" + std::to_string(i + 1) + "|en_US", 10000).value_or("");
        round_trips.push_back(Seconds(Clock::now() - begun));
    }

    const double bare_median = bench::Median(bare), trip_median = bench::Median(round_trips);
    std::printf("audio: %.2f s of 16 kHz speech, %d runs each, medians; RTF = processing / audio\n", audio_seconds, runs);
    std::printf("%-34s %10s %8s\n", "", "seconds", "RTF");
    std::printf("%-34s %10.3f %8.3f\n", "reference: bare PocketSphinx decode", bare_median, bare_median / audio_seconds);
    std::printf("%-34s %10.3f %8.3f\n", "service: stop round trip over TCP", trip_median, trip_median / audio_seconds);
    std::printf("service overhead: %.1f ms\n", (trip_median - bare_median) * 1000);
    std::printf("reference heard: %s\nservice answered: %s\n", bare_text.c_str(), reply.c_str());
    return 0;
}
