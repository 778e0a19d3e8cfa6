// cloud_recognize, the SDK's demonstration program, run as a user runs it: spoken WAVE files
// recognized by the project's cloud service, and files and command lines it must refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/tests/cloud_service_child.h"
#include "sdk/asr/tests/refusing_port.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The running test binary's folder. RunProgram starts cloud_recognize from it, and the service
// child is handed it too.
fs::path Folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Little-endian, low byte first, as WAVE headers store numbers.
void Put16(std::string* out, uint16_t v) {
    out->push_back(static_cast<char>(v & 0xff));
    out->push_back(static_cast<char>(v >> 8));
}
void Put32(std::string* out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xffff));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// A WAVE file of `data` as a writer of the given format would store it.
std::string WavBytes(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                     const std::string& data) {
    // A 44-byte header in which the RIFF size counts everything after its own field: 36 header
    // bytes plus the data. For mono 16-bit at 16000 Hz the byte rate is 16000 * 1 * 16 / 8 = 32000
    // and the block align is 2.
    std::string out = "RIFF";
    Put32(&out, static_cast<uint32_t>(36 + data.size()));
    out += "WAVEfmt ";
    Put32(&out, 16);
    Put16(&out, tag);
    Put16(&out, channels);
    Put32(&out, rate);
    Put32(&out, rate * channels * bits / 8);
    Put16(&out, static_cast<uint16_t>(channels * bits / 8));
    Put16(&out, bits);
    out += "data";
    Put32(&out, static_cast<uint32_t>(data.size()));
    return out + data;
}

// Format tag 1, one channel, 16 bits, at the rate given: the layout the program accepts.
std::string PcmWav(const sdktest::Pcm& pcm, uint32_t rate) {
    return WavBytes(1, 1, rate, 16, std::string(sdktest::Bytes(pcm), sdktest::ByteCount(pcm)));
}

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Runs the program in a folder of its own (kwo_sys keeps its records in the working folder).
ProgramRun RunProgram(const std::vector<std::string>& args) {
    testsupport::TempDir work;
    std::vector<std::string> argv{(Folder() / "cloud_recognize").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path output = work / "output.txt";
    ProgramRun run;
    {
        // Output and error go to one file, the working folder is the temporary one, and the child
        // is waited on for up to 300 s. The block closes before the file is read, so the child
        // object is finished with first.
        testsupport::ChildProcess child(argv, {}, output.string(), work.path().string());
        run.status = child.wait(300s);
    }
    run.output = testsupport::ReadFile(output);
    return run;
}

// 300 ms before the words and 600 ms after them, at the rate asked for, so one sentence serves
// both the wideband and the narrowband file.
sdktest::Pcm Spoken(int rate) {
    // A moment of room before and after the words helps the decoder.
    return sdktest::Join({sdktest::Silence(300, rate),
                          sdktest::Speak("please call me tomorrow morning", rate),
                          sdktest::Silence(600, rate)});
}

class CloudRecognizeProgram : public ::testing::Test {
protected:
    // The two spoken files are made once for the whole suite. files_ outlives each test, and a
    // later test adds its own files to the same folder.
    static void SetUpTestSuite() {
        files_ = new testsupport::TempDir;
        testsupport::WriteFile(*files_ / "wide.wav", PcmWav(Spoken(16000), 16000));
        testsupport::WriteFile(*files_ / "narrow.wav", PcmWav(Spoken(8000), 8000));
    }
    static void TearDownTestSuite() {
        delete files_;
        files_ = nullptr;
    }
    static std::string File(const std::string& name) { return (*files_ / name).string(); }

    static testsupport::TempDir* files_;
};
testsupport::TempDir* CloudRecognizeProgram::files_ = nullptr;

TEST_F(CloudRecognizeProgram, PrintsTheWordsSpoken) {
    // The service is started with the app-3/dev-3 pair, which every case below passes.
    sdktest::CloudServiceChild service(Folder(), "app-3:dev-3");
    ASSERT_GT(service.port(), 0) << service.Log();
    struct Case {
        std::vector<std::string> options;
        const char* file;
        const char* words;  // what the model always hears of it
    };
    // The model is wideband: at 8 kHz it loses more of the sentence.
    const Case cases[] = {
        {{}, "wide.wav", "tomorrow morning"},
        {{"--encode", "speex"}, "wide.wav", "tomorrow morning"},
        {{"--encode", "ulaw"}, "wide.wav", "tomorrow morning"},
        {{"--encode", "alaw"}, "narrow.wav", "tomorrow"},
        {{"--realtime"}, "wide.wav", "tomorrow morning"},
        {{"--realtime", "--encode", "ulaw"}, "narrow.wav", "tomorrow"},
    };
    // Only part of the sentence is required in the output, since the decoder may get the rest
    // wrong. The command line goes into the trace, so a failure shows which case it was.
    for (const Case& c : cases) {
        std::vector<std::string> args{"--url", service.Url(), "--appkey", "app-3", "--devkey",
                                      "dev-3"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(File(c.file));
        const ProgramRun run = RunProgram(args);
        std::string line;
        for (const std::string& a : args) line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(run.status, 0) << run.output << service.Log();
        EXPECT_NE(run.output.find(c.words), std::string::npos) << run.output;
    }
}

TEST_F(CloudRecognizeProgram, SdkFailuresExitWithTheSdkCode) {
    sdktest::CloudServiceChild service(Folder(), "app-3:dev-3");
    ASSERT_GT(service.port(), 0) << service.Log();
    // A port where no service answers, for the case that expects code 8.
    sdktest::RefusingPort nobody;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // The expected exit status equals the SDK code, because main passes codes from 1 to 255
    // through unchanged.
    const Case cases[] = {
        {"an account the service does not know",
         {"--url", service.Url(), "--appkey", "app-3", "--devkey", "other"}, 11,
         "kwo_asr_recog failed with 11: "},
        {"no service at the address",
         {"--url", "http://127.0.0.1:" + std::to_string(nobody.port())}, 8,
         "kwo_asr_recog failed with 8: "},
        // The codec library refuses narrow-band audio; in real time the engine reports it
        // from the feeding or the fetching call, whichever comes after it.
        {"Speex at 8 kHz in real time",
         {"--url", service.Url(), "--appkey", "app-3", "--devkey", "dev-3", "--realtime",
          "--encode", "speex", File("narrow.wav")},
         7, " failed with 7: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        // Cases without a file of their own get wide.wav; only the Speex case brings narrow.wav.
        if (args.back().find(".wav") == std::string::npos) args.push_back(File("wide.wav"));
        const ProgramRun run = RunProgram(args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST_F(CloudRecognizeProgram, RefusesFilesAndCommandLinesItCannotUse) {
    // 3200 bytes hold 1600 16-bit samples, which is 100 ms of mono at 16 kHz. Each header-built
    // file below differs from a usable one in a single field, and empty.wav differs only in having
    // no data.
    const std::string samples(3200, '\x01');
    testsupport::WriteFile(*files_ / "text.wav", "not audio at all\n");
    testsupport::WriteFile(*files_ / "stereo.wav", WavBytes(1, 2, 16000, 16, samples));
    testsupport::WriteFile(*files_ / "cd.wav", WavBytes(1, 1, 44100, 16, samples));
    testsupport::WriteFile(*files_ / "8bit.wav", WavBytes(1, 1, 16000, 8, samples));
    testsupport::WriteFile(*files_ / "float.wav", WavBytes(3, 1, 16000, 32, samples));
    testsupport::WriteFile(*files_ / "empty.wav", WavBytes(1, 1, 16000, 16, ""));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Exit statuses follow main: 66 for a file that cannot be opened, 65 for unusable contents,
    // and 64 for a bad command line.
    const Case cases[] = {
        {{File("missing.wav")}, 66, "cannot open"},
        {{File("text.wav")}, 65, "is not a WAVE file"},
        {{File("stereo.wav")}, 65, "2 channel(s)"},
        {{File("cd.wav")}, 65, "44100 Hz"},
        {{File("8bit.wav")}, 65, "8-bit"},
        {{File("float.wav")}, 65, "format tag 3"},
        {{File("empty.wav")}, 65, "holds no audio"},
        {{}, 64, "no file given"},
        {{"--encode", "mp3", File("wide.wav")}, 64, "unknown encoding 'mp3'"},
        {{"--appkey", "app-3", File("wide.wav")}, 64, "--appkey and --devkey go together"},
        {{"--url", "http://a,b", File("wide.wav")}, 64, "hold no ','"},
        {{File("wide.wav"), File("narrow.wav")}, 64, "one file at a time"},
    };
    // Each run gets its own working folder, and the message is looked for in output and error
    // together.
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const ProgramRun run = RunProgram(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

}  // namespace
