// Prints, for dictations of about 2, 10 and 30 s of espeak-ng speech (sentences with 700 ms
// of quiet between them), the time from sending "stop" to receiving the words, three ways
// on the same audio:
//   whole         the former service: the whole recording decoded at once after the stop
//                 (bare decoder in this process, already loaded);
//   after stop    the real speech_service over TCP with the file delivered at once and the
//                 stop sent right after the start: every piece is recognized after the stop;
//   streaming     the real speech_service over TCP with the file played at real-time pace and
//                 the stop sent once it has played: the pieces before the last are heard while
//                 the key is held.
// Also whether the streamed reply holds the same words as the after-stop one.
// usage: streaming_stop_bench [runs]   (default 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/spoken_sample.h"
#include "outside/speech_recognizer/recognizer.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

const char* const kSentences[] = {
    "please call me tomorrow morning",
    "the weather will be warm and sunny this afternoon",
    "we should meet at the station before the train leaves",
    "bring the tickets and the small bag from the kitchen",
};

sdktest::Pcm Dictation(double seconds) {
    std::vector<sdktest::Pcm> parts = {sdktest::Silence(300)};
    size_t total = 4800, i = 0;
    if (seconds < 3) {
        parts.push_back(sdktest::Speak("open the window please"));
    } else {
        while (static_cast<double>(total) < (seconds - 2.5) * 16000) {
            if (i > 0) parts.push_back(sdktest::Silence(700));
            parts.push_back(sdktest::Speak(kSentences[i++ % 4]));
            total += parts.back().size() + 11200;
        }
    }
    parts.push_back(sdktest::Silence(300));
    return sdktest::Join(parts);
}

void WriteWav(const std::filesystem::path& path, const sdktest::Pcm& pcm) {
    const uint32_t rate = 16000, data_bytes = sdktest::ByteCount(pcm);
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    testsupport::WriteFile(path, "RIFF" + le32(36 + data_bytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
                                     le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data_bytes) +
                                     std::string(sdktest::Bytes(pcm), data_bytes));
}

// One speech_service playing `wav`; its log is read to know when the file has played.
class Service {
public:
    Service(const std::filesystem::path& dir, const std::filesystem::path& wav, bool at_once, const std::string& name)
        : port_(testsupport::FreeTcpPort()), log_(dir / (name + ".log")) {
        const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "speech_service").string();
        std::vector<std::string> argv = {program, "--port", std::to_string(port_), "--wav", wav.string()};
        if (at_once) argv.push_back("--wav-at-once");
        process_ = std::make_unique<testsupport::ChildProcess>(argv, std::vector<std::string>{"GLOG_v=1"}, log_.string());
        up_ = testsupport::WaitUntil([this] { return testsupport::TcpPortOpen(port_); }) &&
              testsupport::WaitUntil([this] { return LogCount("loaded pocketsphinx") > 0; }, std::chrono::minutes(2));
    }
    bool up() const { return up_; }
    int LogCount(const std::string& text) const {
        const std::string log = testsupport::ReadFile(log_);
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
    void Start() { testsupport::TcpExchange(port_, "start|en_US", 100); }
    std::string Stop(double* seconds) {
        const auto begun = Clock::now();
        std::string reply = testsupport::TcpExchange(port_, "stop|1|en_US", 10000).value_or("(no reply)");
        *seconds = Seconds(Clock::now() - begun);
        return reply;
    }

private:
    int port_;
    std::filesystem::path log_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    bool up_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    testsupport::TempDir dir;
    std::unique_ptr<speech::Recognizer> recognizer = bench::LoadEnglishRecognizer();
    if (!recognizer) return 1;
    std::printf("stop to words, medians of %d runs (ms)\n", runs);
    std::printf("%8s %10s %12s %12s  %s\n", "audio s", "whole", "after stop", "streaming", "same words");
    for (double target : {2.0, 10.0, 30.0}) {
        const sdktest::Pcm audio = Dictation(target);
        const double seconds = static_cast<double>(audio.size()) / 16000;
        const std::filesystem::path wav = dir / ("dictation-" + std::to_string(static_cast<int>(target)) + ".wav");
        WriteWav(wav, audio);

        std::vector<double> whole_times, after_times, stream_times;
        for (int r = 0; r < runs; ++r) {
            const auto begun = Clock::now();
            recognizer->Recognize(audio);
            whole_times.push_back(Seconds(Clock::now() - begun));
        }

        std::string after_reply, stream_reply;
        {
            Service at_once(dir.path(), wav, true, "at-once-" + std::to_string(static_cast<int>(target)));
            if (!at_once.up()) {
                std::fprintf(stderr, "speech_service did not start\n");
                return 1;
            }
            for (int r = 0; r < runs; ++r) {
                double took = 0;
                at_once.Start();
                after_reply = at_once.Stop(&took);
                after_times.push_back(took);
            }
        }
        {
            Service paced(dir.path(), wav, false, "paced-" + std::to_string(static_cast<int>(target)));
            if (!paced.up()) {
                std::fprintf(stderr, "speech_service did not start\n");
                return 1;
            }
            for (int r = 0; r < runs; ++r) {
                const int played = paced.LogCount("played to its end");
                paced.Start();
                // The key is held while the file plays; released once it has.
                testsupport::WaitUntil([&] { return paced.LogCount("played to its end") > played; },
                                       std::chrono::seconds(static_cast<int>(seconds) + 60));
                double took = 0;
                stream_reply = paced.Stop(&took);
                stream_times.push_back(took);
            }
        }
        std::printf("%8.1f %10.0f %12.0f %12.0f  %s\n", seconds, bench::Median(whole_times) * 1000,
                    bench::Median(after_times) * 1000, bench::Median(stream_times) * 1000,
                    stream_reply == after_reply ? "yes" : "NO");
        std::printf("         streamed: %s\n", stream_reply.c_str());
        if (stream_reply != after_reply) std::printf("         after stop: %s\n", after_reply.c_str());
    }
    return 0;
}
