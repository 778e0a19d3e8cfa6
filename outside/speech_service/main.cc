// speech_service: records on "start", recognizes on "stop", over TCP on 127.0.0.1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glog/logging.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "outside/speech_recognizer/resample.h"
#include "outside/speech_recognizer/wav_file.h"
#include "outside/speech_service/installed_models.h"
#include "outside/speech_service/portaudio_capture.h"
#include "outside/speech_service/recorder.h"
#include "outside/speech_service/service_options.h"
#include "outside/speech_service/speech_service.h"
#include "outside/speech_service/tcp_server.h"
#include "outside/speech_service/wav_capture.h"
#include "outside/stand_in/stop_signals.h"

namespace {

// With no WAVE file the live device is used; otherwise the file is read, converted once to the
// recognizers' 16 kHz mono and served from memory. Returns null with `*error` set when reading or
// converting fails.
std::unique_ptr<speech::CaptureSource> MakeCaptureSource(const speech::ServiceOptions& options, std::string* error) {
    if (options.wav.empty()) return std::make_unique<speech::PortAudioCapture>(options.device);
    speech::PcmAudio audio;
    if (!speech::ReadWavFile(options.wav, &audio, error)) return nullptr;
    std::vector<int16_t> samples;
    // Conversion happens before serving starts; the converter's message lacks the file name, so
    // the path is prefixed below.
    if (!speech::ToRecognitionFormat(audio.samples, audio.channels, audio.sample_rate, &samples, error)) {
        *error = options.wav.string() + ": " + *error;
        return nullptr;
    }
    // The duration is counted after conversion, so samples divided by the 16 kHz rate give
    // seconds: 48000 converted samples log as 3 s.
    LOG(INFO) << "WAVE file " << options.wav << ": " << audio.sample_rate << " Hz, " << audio.channels
              << " channel(s), " << static_cast<double>(samples.size()) / speech::kRecognitionRate << " s";
    return std::make_unique<speech::WavCapture>(options.wav, std::move(samples), options.wav_at_once);
}

}  // namespace

int main(int argc, char** argv) {
    speech::ServiceOptions options;
    std::string error;
    // Bad options exit with status 2 and the usage text, before logging is set up, so the message
    // goes straight to standard error.
    if (!speech::ParseServiceOptions(argc, argv, &options, &error)) {
        std::cerr << "speech_service: " << error << "\n" << speech::kServiceUsage;
        return 2;
    }
    if (options.help) {
        std::cout << speech::kServiceUsage;
        return 0;
    }
    // Nothing this program creates is for other users' eyes.
    umask(077);
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(argv[0]);

    // Installed before any thread or listening socket exists; Serve later waits on the descriptor
    // this provides.
    if (!standin::InstallStopSignals(&error)) {
        LOG(ERROR) << error;
        return 1;
    }

    std::unique_ptr<speech::CaptureSource> source = MakeCaptureSource(options, &error);
    if (!source) {
        LOG(ERROR) << error;
        return 1;
    }
    speech::Recorder recorder(std::move(source), options.max_seconds);
    speech::RecognizerRegistry recognizers;
    // Registering models does not load them; a Get for a language does, which the preload thread
    // below does for English.
    speech::AddInstalledModels(&recognizers, options.model_root);
    speech::SpeechService service(&recorder, &recognizers, options.debug_text);
    speech::TcpServer server(&service, options.limits);
    if (!server.Listen(static_cast<uint16_t>(options.port), &error)) {
        LOG(ERROR) << "cannot serve: " << error;
        return 1;
    }
    LOG(INFO) << "listening on 127.0.0.1:" << server.port() << ", recording from " << recorder.DescribeSource();

    // Load the English decoder while nobody waits for it, so the first stop is quick.
    std::thread preload([&recognizers] {
        std::string cause;
        if (auto recognizer = recognizers.Get("en_US", &cause))
            LOG(INFO) << "loaded " << recognizer->Describe();
        else
            LOG(WARNING) << "English recognition unavailable: " << cause;
    });

    // Serve returns on a stop signal; false means connection threads were still running after the
    // 3 s grace period.
    bool drained = server.Serve(standin::StopSignalFd(), std::chrono::seconds(3));
    LOG(INFO) << "stopping";
    // The preload thread holds `recognizers` by reference, so it is joined before anything can be
    // torn down.
    preload.join();
    recorder.Close();
    if (!drained) {
        // Connection threads still use the service; leave without tearing it down under them.
        LOG(WARNING) << "connections still running at exit";
        google::FlushLogFiles(google::GLOG_INFO);
        // _Exit runs no destructors or atexit handlers, which is why the log is flushed by hand
        // first; the exit status is still 0.
        std::_Exit(0);
    }
    return 0;
}
