// Prints, for utterances of about 2, 10 and 30 s of espeak-ng speech, the time from the
// stop to the words, two ways on the same audio and the same loaded decoder:
//   after stop   the whole recording recognized once the key is up (the former service);
//   streaming    the recording fed in 100 ms pieces while "held" (as fast as the decoder
//                takes them, which is what a decoder faster than real time amounts to),
//                timed from the stop: the last piece plus the end of the utterance.
// Also the real-time factor of the feeding, which must stay below 1 for streaming to keep up.
// usage: streaming_stop_bench [runs]   (default 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bench/spoken_sample.h"
#include "outside/speech_recognizer/recognizer.h"
#include "sdk/tests/speech_audio.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

const char* const kSentences[] = {
    "please call me tomorrow morning",
    "the weather will be warm and sunny this afternoon",
    "we should meet at the station before the train leaves",
    "bring the tickets and the small bag from the kitchen",
};

sdktest::Pcm Utterance(double seconds) {
    std::vector<sdktest::Pcm> parts = {sdktest::Silence(300)};
    size_t total = 0, i = 0;
    while (static_cast<double>(total) < (seconds - 0.6) * 16000) {
        parts.push_back(sdktest::Speak(kSentences[i++ % 4]));
        parts.push_back(sdktest::Silence(200));
        total += parts[parts.size() - 2].size() + 3200;
    }
    parts.push_back(sdktest::Silence(300));
    return sdktest::Join(parts);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::unique_ptr<speech::Recognizer> recognizer = bench::LoadEnglishRecognizer();
    if (!recognizer) return 1;
    std::printf("stop to words, medians of %d runs (ms); feeding RTF = decode time while held / audio time\n", runs);
    std::printf("%8s %14s %14s %12s  %s\n", "audio s", "after stop", "streaming", "feeding RTF", "same words");
    for (double target : {2.0, 10.0, 30.0}) {
        const sdktest::Pcm audio = Utterance(target);
        const double seconds = static_cast<double>(audio.size()) / 16000;
        constexpr size_t kPiece = 1600;
        const size_t last_piece = audio.size() - (audio.size() - 1) / kPiece * kPiece;
        std::vector<double> whole_times, stream_times, feed_rtf;
        std::string whole_text, stream_text;
        for (int r = 0; r < runs; ++r) {
            auto begun = Clock::now();
            whole_text = recognizer->Recognize(audio).text;
            whole_times.push_back(Seconds(Clock::now() - begun));

            std::unique_ptr<speech::Utterance> utterance = recognizer->BeginUtterance();
            const std::span<const int16_t> all(audio);
            begun = Clock::now();
            for (size_t at = 0; at + last_piece < audio.size(); at += kPiece) utterance->Feed(all.subspan(at, kPiece));
            feed_rtf.push_back(Seconds(Clock::now() - begun) / seconds);
            const auto stop = Clock::now();
            utterance->Feed(all.subspan(audio.size() - last_piece));
            stream_text = utterance->Finish().text;
            stream_times.push_back(Seconds(Clock::now() - stop));
        }
        std::printf("%8.1f %14.1f %14.1f %12.3f  %s\n", seconds, bench::Median(whole_times) * 1000,
                    bench::Median(stream_times) * 1000, bench::Median(feed_rtf), whole_text == stream_text ? "yes" : "NO");
    }
    return 0;
}
