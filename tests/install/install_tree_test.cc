// The installation of this build in a staging prefix, as its users get it: what lands where,
// that every installed program and library finds what it loads, and the SDK's examples
// built against the staged SDK once with pkg-config and once with find_package, then run
// on spoken audio (the cloud example against the cloud recognition service on loopback).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/recorder/tests/wav_fixture.h"
#include "sdk/tests/cloud_service_child.h"
#include "sdk/tests/speech_audio.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::ReadFile;
using testsupport::TempDir;

const std::string kLibDir = PARLOMO_INSTALL_LIBDIR;
const std::string kProgramDir = kLibDir + "/parlomo";
const char* const kExamples[] = {"recognize_local", "recognize_cloud", "record"};

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Runs `argv` in `working_dir` with `env` added, to its end (a generous bound).
ProgramRun RunIn(const std::vector<std::string>& argv, const fs::path& working_dir,
          const std::vector<std::string>& env = {}) {
    TempDir capture;
    ProgramRun run;
    {
        ChildProcess child(argv, env, (capture / "output").string(), working_dir.string());
        run.status = child.wait(600s);
    }
    run.output = ReadFile(capture / "output");
    return run;
}

std::string Joined(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    return line;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

class InstallTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        staging_ = new TempDir;
        prefix_ = new fs::path(staging_->path() / "usr");
        install_ = new ProgramRun(RunIn({PARLOMO_CMAKE_COMMAND, "--install", PARLOMO_BUILD_DIR, "--prefix", prefix_->string()},
                                 staging_->path()));
        audio_ = new TempDir;
        // Room before and after the words helps the decoder; the long quiet at the end lets
        // the recorder's engine hear the end of the sentence before the file ends.
        recordertest::WriteWav(*audio_ / "weather.wav",
                               sdktest::Join({sdktest::Silence(400), sdktest::Speak("what is the weather like today"),
                                              sdktest::Silence(1500)}),
                               16000);
    }
    static void TearDownTestSuite() {
        delete audio_;
        delete install_;
        delete prefix_;
        delete staging_;
    }
    void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->output; }

    static fs::path Installed(const std::string& relative) { return *prefix_ / relative; }

    // Runs the three examples found in `folder` on the spoken file and checks their words.
    void RunExamples(const fs::path& folder, const std::vector<std::string>& env) {
        sdktest::CloudServiceChild service(fs::path(PARLOMO_BUILD_DIR) / "bin", "app-9:dev-9");
        ASSERT_GT(service.port(), 0) << service.Log();
        const std::string wav = (*audio_ / "weather.wav").string();
        struct Case {
            std::vector<std::string> argv;
            std::vector<std::string> env;
        } cases[] = {
            {{(folder / "recognize_local").string(), wav}, {}},
            {{(folder / "recognize_cloud").string(), service.Url(), "app-9", "dev-9", wav}, {}},
            {{(folder / "record").string()}, {"KWO_RECORDER_WAV=" + wav}},
        };
        for (Case& c : cases) {
            SCOPED_TRACE(Joined(c.argv));
            TempDir work;  // kwo_sys keeps its records in the working folder
            c.env.insert(c.env.end(), env.begin(), env.end());
            const ProgramRun run = RunIn(c.argv, work.path(), c.env);
            EXPECT_EQ(run.status, 0) << run.output << service.Log();
            // The engines hear espeak-ng's voice well, though not perfectly.
            EXPECT_NE(run.output.find("weather"), std::string::npos) << run.output;
        }
    }

    static TempDir* staging_;
    static fs::path* prefix_;
    static ProgramRun* install_;
    static TempDir* audio_;
};
TempDir* InstallTree::staging_ = nullptr;
fs::path* InstallTree::prefix_ = nullptr;
ProgramRun* InstallTree::install_ = nullptr;
TempDir* InstallTree::audio_ = nullptr;

TEST_F(InstallTree, EveryFileLandsWhereItsUsersAndLoadersLookForIt) {
    const std::string program = kProgramDir + "/";
    const char* const sdk_headers[] = {"kwo_asr.h", "kwo_asr_plugin.h", "kwo_asr_recorder.h",
                                       "kwo_errors.h", "kwo_export.h", "kwo_sys.h"};
    std::vector<std::string> files = {
        // The SDK at run time: the libraries by SONAME, and what kwo_asr opens beside itself.
        kLibDir + "/libkwo_sys.so.1", kLibDir + "/libkwo_asr.so.1", kLibDir + "/libkwo_asr_recorder.so.1",
        kLibDir + "/libkwo_asr_cloud_recog.so", kLibDir + "/libkwo_asr_local_ft_recog.so",
        kLibDir + "/libkwo_asr_local_recog.so", kLibDir + "/libkwo_nlu.so", kLibDir + "/libvuspeex.so",
        kLibDir + "/libvuopus.so",
        // For SDK developers.
        kLibDir + "/libkwo_sys.so", kLibDir + "/libkwo_asr.so", kLibDir + "/libkwo_asr_recorder.so",
        kLibDir + "/pkgconfig/kwo_sys.pc", kLibDir + "/pkgconfig/kwo_asr.pc",
        kLibDir + "/pkgconfig/kwo_asr_recorder.pc", kLibDir + "/cmake/KwoAsr/KwoAsrConfig.cmake",
        kLibDir + "/cmake/KwoAsr/KwoAsrConfigVersion.cmake",
        // The program folder: the program, what it starts, reads and opens from there.
        program + "parlomo", program + "runj.sh", program + "speech_service", program + "web_services",
        program + "libmsc.so", program + "custom.ini", program + "res/main.xml", program + "res/logo.png",
        program + "libkwo_sys.so.1", program + "libkwo_asr_recorder.so.1", program + "libkwo_asr.so.1",
        program + "libkwo_asr_cloud_recog.so", program + "libkwo_asr_local_ft_recog.so", program + "libvuspeex.so",
        // For the desktop.
        std::string(PARLOMO_INSTALL_BINDIR) + "/parlomo", "share/applications/parlomo.desktop",
        "share/icons/hicolor/32x32/apps/parlomo.png"};
    for (const char* header : sdk_headers) files.push_back(std::string("include/kwo/") + header);
    for (const std::string& file : files) {
        // exists() follows links: a link must reach its file inside the staging prefix.
        EXPECT_TRUE(fs::exists(Installed(file))) << file;
        if (fs::is_symlink(Installed(file))) {
            EXPECT_TRUE(fs::read_symlink(Installed(file)).is_relative()) << file << " moves with the prefix";
        }
    }
    EXPECT_EQ(fs::canonical(Installed(std::string(PARLOMO_INSTALL_BINDIR) + "/parlomo")),
              fs::canonical(Installed(program + "parlomo")))
        << "the command is the program in its folder, so that it finds res/ and runj.sh";
    for (const char* name : {"parlomo", "runj.sh", "speech_service", "web_services"}) {
        EXPECT_EQ(fs::status(Installed(program + name)).permissions() & fs::perms::owner_exec, fs::perms::owner_exec)
            << name;
    }
    EXPECT_NE(ReadFile(Installed(program + "custom.ini")).find("[mainver]"), std::string::npos)
        << "the installed settings carry the provisioned version";
}

TEST_F(InstallTree, LibrariesCarryTheirSonamesAndEveryInstalledBinaryFindsWhatItNeeds) {
    for (const char* library : {"kwo_sys", "kwo_asr", "kwo_asr_recorder"}) {
        const std::string name = std::string("lib") + library + ".so.1";
        const ProgramRun dynamic = RunIn({"readelf", "-d", Installed(kLibDir + "/" + name).string()}, staging_->path());
        EXPECT_NE(dynamic.output.find("Library soname: [" + name + "]"), std::string::npos) << dynamic.output;
        EXPECT_NE(dynamic.output.find("[$ORIGIN]"), std::string::npos) << dynamic.output;
    }
    // ldd resolves as the loader would at start: nothing of the project may be missing, and
    // nothing may come from the build tree.
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(*prefix_)) {
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        if (ReadFile(entry.path()).substr(0, 4) != "\x7f" "ELF") continue;
        ++checked;
        const ProgramRun ldd = RunIn({"ldd", entry.path().string()}, staging_->path());
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(ldd.status, 0) << ldd.output;
        EXPECT_EQ(ldd.output.find("not found"), std::string::npos) << ldd.output;
        EXPECT_EQ(ldd.output.find(PARLOMO_BUILD_DIR), std::string::npos) << ldd.output;
    }
    EXPECT_GE(checked, 13) << "the three programs, msc and the nine SDK libraries";
}

TEST_F(InstallTree, DesktopEntryIsValidAndStartsTheCommand) {
    const fs::path entry = Installed("share/applications/parlomo.desktop");
    const ProgramRun validate = RunIn({"desktop-file-validate", entry.string()}, staging_->path());
    EXPECT_EQ(validate.status, 0) << validate.output;
    EXPECT_EQ(validate.output, "") << "no warnings either";
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("\nExec=parlomo\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=parlomo\n"), std::string::npos) << text;
}

TEST_F(InstallTree, ExamplesBuiltWithPkgConfigRecognizeSpeech) {
    const std::string pc_path = "PKG_CONFIG_PATH=" + Installed(kLibDir + "/pkgconfig").string();
    TempDir build;
    for (const char* example : kExamples) {
        SCOPED_TRACE(example);
        const std::string module = std::string(example) == "record" ? "kwo_asr_recorder" : "kwo_asr";
        const ProgramRun flags = RunIn({"pkg-config", "--cflags", "--libs", module}, build.path(), {pc_path});
        ASSERT_EQ(flags.status, 0) << flags.output;
        EXPECT_NE(flags.output.find("-lkwo_sys"), std::string::npos) << "kwo_sys comes with it: " << flags.output;
        std::vector<std::string> compile = {PARLOMO_C_COMPILER, "-std=c11", "-Wall", "-Werror",
                                            "-o", example,
                                            std::string(PARLOMO_EXAMPLES_DIR) + "/" + example + ".c"};
        if (std::string(example) != "record") compile.push_back(std::string(PARLOMO_EXAMPLES_DIR) + "/wav_read.c");
        for (const std::string& word : Words(flags.output)) compile.push_back(word);
        const ProgramRun compiled = RunIn(compile, build.path());
        ASSERT_EQ(compiled.status, 0) << Joined(compile) << "\n" << compiled.output;
    }
    RunExamples(build.path(), {"LD_LIBRARY_PATH=" + Installed(kLibDir).string()});
}

TEST_F(InstallTree, ExamplesBuiltWithFindPackageRecognizeSpeech) {
    TempDir build;
    const ProgramRun configured = RunIn({PARLOMO_CMAKE_COMMAND, "-S", PARLOMO_EXAMPLES_DIR, "-B", build.path().string(), "-G",
                                  "Ninja", "-DCMAKE_PREFIX_PATH=" + prefix_->string(),
                                  "-DCMAKE_C_COMPILER=" + std::string(PARLOMO_C_COMPILER),
                                  "-DCMAKE_C_FLAGS=-Wall -Werror"},
                                 build.path());
    ASSERT_EQ(configured.status, 0) << configured.output;
    const ProgramRun built = RunIn({PARLOMO_CMAKE_COMMAND, "--build", build.path().string(), "-j1"}, build.path());
    ASSERT_EQ(built.status, 0) << built.output;
    // CMake gives the programs the run path of the imported libraries: nothing else is needed.
    RunExamples(build.path(), {});
}

}  // namespace
