// Prints how long a press takes to reach the first captured sample in the speech service's
// recording, the median over repeated presses, measured in one run for each device:
//   cold   the capture stream opened at every "start" and closed at every stop;
//   warm   the stream kept open between presses (the service's own choice); the first,
//          cold press is not counted;
// and the WAVE file standing in for the microphone (real-time pace: the software path only).
// Each press is split where the time goes: "start" over TCP until the capture source is asked
// to begin (connection, the service's admission check and dispatch), the source's Begin
// (opening and starting the device stream, or attaching to it), and from there to the first
// sample. The service runs in this process, with the product's TCP server, command handling,
// recorder and capture source; only a thin wrapper around the source takes the times.
//
// usage: press_to_sample_bench [capture device name] [presses]
// Without a device name (or with "") it measures the default capture device, or, when there is
// none (a machine without a sound card), ALSA's "null" capture device from a private HOME,
// which delivers as fast as it is read: the software's share only. When jackd is installed it
// also starts a JACK server of its own on the dummy back end, which delivers at a sound card's
// pace (10 ms periods), and measures PortAudio's JACK device on it.
#include <portaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "outside/speech_recognizer/recognizer_registry.h"
#include "outside/speech_service/portaudio_capture.h"
#include "outside/speech_service/recorder.h"
#include "outside/speech_service/speech_service.h"
#include "outside/speech_service/tcp_server.h"
#include "outside/speech_service/wav_capture.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Passes everything to the source it wraps and notes when Begin was called and returned,
// and which sink it filled, for the bench to watch.
class TimedSource : public speech::CaptureSource {
public:
    explicit TimedSource(std::unique_ptr<speech::CaptureSource> inner) : inner_(std::move(inner)) {}

    bool Begin(speech::RecordingBuffer* sink, std::string* error) override {
        begin_called_.store(Clock::now().time_since_epoch().count());
        bool begun = inner_->Begin(sink, error);
        begin_returned_.store(Clock::now().time_since_epoch().count());
        sink_.store(sink);
        return begun;
    }
    void End() override {
        sink_.store(nullptr);
        inner_->End();
    }
    std::string Describe() const override { return inner_->Describe(); }

    void Forget() {
        sink_.store(nullptr);
        begin_called_.store(0);
        begin_returned_.store(0);
    }
    speech::RecordingBuffer* sink() const { return sink_.load(); }
    Clock::time_point begin_called() const { return Clock::time_point(Clock::duration(begin_called_.load())); }
    Clock::time_point begin_returned() const { return Clock::time_point(Clock::duration(begin_returned_.load())); }

private:
    std::unique_ptr<speech::CaptureSource> inner_;
    std::atomic<speech::RecordingBuffer*> sink_{nullptr};
    std::atomic<Clock::rep> begin_called_{0}, begin_returned_{0};
};

struct PressTimes {
    std::vector<double> to_begin, begin, to_first_sample, total;
};

// One service in this process over `source`; `presses` timed presses after `untimed` ones.
bool Measure(std::unique_ptr<speech::CaptureSource> source, int untimed, int presses, PressTimes* times,
             std::string* description) {
    auto timed = std::make_unique<TimedSource>(std::move(source));
    TimedSource* watch = timed.get();
    *description = watch->Describe();
    speech::Recorder recorder(std::move(timed), 60);
    speech::RecognizerRegistry recognizers;
    speech::SpeechService service(&recorder, &recognizers);
    speech::TcpServer server(&service, speech::ConnectionLimits{});
    std::string error;
    if (!server.Listen(0, &error)) {
        std::fprintf(stderr, "cannot serve: %s\n", error.c_str());
        return false;
    }
    const int stop_fd = eventfd(0, EFD_CLOEXEC);
    std::thread serving([&] { server.Serve(stop_fd, std::chrono::seconds(3)); });
    const int port = server.port();

    bool ok = true;
    // A user's presses fall anywhere within the device's periods; presses right after the
    // last one's first sample would all wait nearly a whole period.
    std::minstd_rand pauses(12);
    for (int press = 0; press < untimed + presses && ok; ++press) {
        std::this_thread::sleep_for(std::chrono::microseconds(pauses() % 20000));
        watch->Forget();
        const Clock::time_point pressed = Clock::now();
        std::thread start([port] { testsupport::TcpExchange(port, "start|en_US", 100); });
        Clock::time_point first{};
        const Clock::time_point give_up = pressed + std::chrono::seconds(20);
        while (first == Clock::time_point{}) {
            speech::RecordingBuffer* sink = watch->sink();
            if (sink != nullptr && sink->size() > 0) first = Clock::now();
            if (Clock::now() > give_up) break;
            // Short naps rather than spinning: a spinning watcher would take one of the
            // machine's cores from the service it times.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        start.join();
        // Read until the service closes: it checks whose connection this is, and cannot once
        // this end is gone.
        testsupport::TcpExchange(port, "stop_quick", 100);
        if (first == Clock::time_point{}) {
            std::fprintf(stderr, "press %d: no sample within 20 s\n", press + 1);
            ok = false;
            break;
        }
        if (press < untimed) continue;
        times->to_begin.push_back(Ms(watch->begin_called() - pressed));
        times->begin.push_back(Ms(watch->begin_returned() - watch->begin_called()));
        times->to_first_sample.push_back(Ms(first - watch->begin_returned()));
        times->total.push_back(Ms(first - pressed));
    }
    uint64_t one = 1;
    if (write(stop_fd, &one, sizeof one) != sizeof one) std::perror("eventfd");
    serving.join();
    close(stop_fd);
    recorder.Close();
    return ok;
}

void Print(const std::string& source, const char* mode, const PressTimes& t) {
    std::printf("%-44s %-5s %9.2f %9.2f %9.2f %9.2f\n", source.c_str(), mode, Median(t.to_begin), Median(t.begin),
                Median(t.to_first_sample), Median(t.total));
}

// Whether PortAudio finds an input device whose name contains `name` (empty: a default input).
bool HasInput(const std::string& name) {
    if (Pa_Initialize() != paNoError) return false;
    bool has = false;
    if (name.empty()) {
        has = Pa_GetDefaultInputDevice() != paNoDevice;
    } else {
        for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount() && !has; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            has = info && info->maxInputChannels > 0 && std::string(info->name).find(name) != std::string::npos;
        }
    }
    Pa_Terminate();
    return has;
}

struct Device {
    std::string what;  // for the table
    std::string name;  // as the service's --device takes it
};

// A JACK server of its own on the dummy back end: a device that delivers at the pace of a
// sound card (10 ms periods at 16 kHz) on machines without one. Null when jackd is missing.
std::unique_ptr<testsupport::ChildProcess> StartDummySoundServer(const std::filesystem::path& scratch) {
    const std::string server = "parlomo_bench_" + std::to_string(getpid());
    std::unique_ptr<testsupport::ChildProcess> jackd;
    try {
        jackd = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"jackd", "-n", server, "-d", "dummy", "-r", "16000", "-p", "160", "-C", "1", "-P", "0"},
            std::vector<std::string>{"JACK_NO_AUDIO_RESERVATION=1"}, (scratch / "jackd.log").string());
    } catch (const std::exception& e) {
        std::printf("no JACK server (%s): the paced row is left out\n", e.what());
        return nullptr;
    }
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (!HasInput("system")) {
        if (!jackd->running() || Clock::now() > give_up) {
            std::printf("the JACK server did not come up (see %s): the paced row is left out\n",
                        (scratch / "jackd.log").c_str());
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return jackd;
}

}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    testsupport::TempDir scratch;
    // Nothing may start a sound server behind the bench's back.
    setenv("JACK_NO_START_SERVER", "1", 1);
    std::vector<Device> devices;
    std::unique_ptr<testsupport::ChildProcess> jackd;
    if (argc > 1 && argv[1][0] != '\0') {
        devices.push_back({std::string("\"") + argv[1] + "\"", argv[1]});
    } else {
        if (HasInput("")) {
            devices.push_back({"the default capture device", ""});
        } else {
            const std::string name = "parlomo_bench_silence";
            testsupport::WriteFile(scratch / ".asoundrc", "pcm." + name + " { type null }\n");
            setenv("HOME", scratch.path().c_str(), 1);
            devices.push_back({"ALSA null device, unpaced (software only)", name});
        }
        jackd = StartDummySoundServer(scratch.path());
        if (jackd) devices.push_back({"JACK dummy server, 16 kHz, 10 ms periods", "system"});
    }

    std::printf("press to first captured sample, milliseconds, medians of %d presses each\n", presses);
    std::printf("%-44s %-5s %9s %9s %9s %9s\n", "capture source", "", "to Begin", "Begin", "to sample", "total");
    for (const Device& device : devices) {
        PressTimes cold, warm;
        std::string what;
        if (!Measure(std::make_unique<speech::PortAudioCapture>(device.name, std::chrono::milliseconds(0)), 1, presses,
                     &cold, &what))
            return 1;
        if (!Measure(std::make_unique<speech::PortAudioCapture>(device.name), 1, presses, &warm, &what)) return 1;
        Print(device.what, "cold", cold);
        Print(device.what, "warm", warm);
    }
    PressTimes wave;
    std::string what;
    auto file = std::make_unique<speech::WavCapture>("quiet.wav", std::vector<int16_t>(16000, 0), false);
    if (!Measure(std::move(file), 1, presses, &wave, &what)) return 1;
    Print("WAVE stand-in, 10 ms blocks (software only)", "", wave);
    std::printf("cold: the stream is opened at every start and closed at every stop; warm: kept open %lld s\n"
                "after each stop, as the service does (the first, cold press not counted)\n",
                static_cast<long long>(speech::kKeepOpenAfterStop.count() / 1000));
    return 0;
}
