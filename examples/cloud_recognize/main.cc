// cloud_recognize: recognizes the speech in a WAVE file with the SDK's cloud engine and
// prints the words. A demonstration of the public API for SDK users; see README.md.
//
// Exit status: 0 with the words on standard output (an empty line when nothing was heard);
// 64 for a bad command line, 66 for a file that cannot be read, 65 for a file that is not
// mono 16-bit PCM at 16 or 8 kHz; otherwise the SDK's error code (255 for -1), with the
// failing call and the SDK's text for the code on standard error.
#include <cstdio>

#include "cloud_recognition.h"
#include "options.h"
#include "sdk/include/kwo_sys.h"
#include "wav_reader.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitBadData = 65;
constexpr int kExitNoInput = 66;

int ExitStatusOf(int sdk_code) {
    return sdk_code > 0 && sdk_code < 256 ? sdk_code : 255;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool help = false;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &help, &error)) {
        std::fprintf(stderr, "cloud_recognize: %s\n%s", error.c_str(), kUsage);
        return kExitUsage;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    WavAudio audio;
    switch (ReadWav(options.file, &audio, &error)) {
        case WavStatus::kOk:
            break;
        case WavStatus::kUnreadable:
            std::fprintf(stderr, "cloud_recognize: %s\n", error.c_str());
            return kExitNoInput;
        case WavStatus::kUnsupported:
            std::fprintf(stderr, "cloud_recognize: %s\n", error.c_str());
            return kExitBadData;
    }

    const Recognition recognition = RecognizeWithCloud(options, audio);
    if (recognition.code != 0) {
        // kwo_get_error_info works without kwo_init: its texts are static.
        std::fprintf(stderr, "cloud_recognize: %s failed with %d: %s\n", recognition.step.c_str(),
                     recognition.code, kwo_get_error_info(recognition.code));
        if (recognition.code == KWO_ERR_VOICE_TOO_LONG) {
            std::fputs("cloud_recognize: one request carries at most 10 s at 16 kHz; "
                       "try --realtime\n", stderr);
        }
        return ExitStatusOf(recognition.code);
    }
    std::printf("%s\n", recognition.text.c_str());
    return 0;
}
