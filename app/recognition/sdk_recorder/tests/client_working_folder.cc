/*
 * Supports the SDK recorder client tests. The SDK libraries are loaded once from the test
 * program's folder. Each WorkingFolder makes a temporary folder current for its lifetime and
 * restores the previous one when destroyed, so relative paths such as ./testdata, ./data and
 * ./kwo_sdk.log resolve inside it.
 */
#include "app/recognition/sdk_recorder/tests/client_working_folder.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace parlomo::testing {

namespace fs = std::filesystem;

namespace {

constexpr char kModel[] = "/usr/share/pocketsphinx/model/en-us";
constexpr char kGrammar[] =
    "#JSGF V1.0;\ngrammar stock;\npublic <order> = (buy | sell) (one | two | ten) shares;\n";

}  // namespace

// /proc/self/exe is the Linux link to the running binary.
fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

const SdkCalls& LoadedSdk() {
    // A function-local static loads the libraries on the first call and keeps them for the test
    // program's life. A failed load aborts, since no case can run without them.
    static const std::unique_ptr<SdkLibraries> libraries = [] {
        std::string error;
        auto loaded = SdkLibraries::Load(ProgramFolder().string() + "/", &error);
        if (!loaded) {
            std::fprintf(stderr, "the SDK libraries do not load: %s\n", error.c_str());
            std::abort();
        }
        return loaded;
    }();
    return libraries->calls();
}

std::string AccountText(const std::string& url) {
    return std::string("# the installation's account\nappKey = ") + kTestAppKey +
           "\ndeveloperKey = " + kTestDeveloperKey + "\ncloudUrl = " + url +
           "\ncapKey = asr.cloud.freetalk\n";
}

// previous_ is captured in the initializer, before the current folder changes.
WorkingFolder::WorkingFolder() : previous_(fs::current_path()) {
    fs::create_directories(dir_ / "testdata");
    fs::current_path(dir_.path());
}

WorkingFolder::~WorkingFolder() { fs::current_path(previous_); }

void WorkingFolder::WriteAccount(const std::string& text) {
    testsupport::WriteFile(dir_ / "testdata/AccountInfo.txt", text);
}

void WorkingFolder::WriteGrammar() {
    testsupport::WriteFile(dir_ / "testdata/stock_10001.gram", kGrammar);
}

// ./data is a symlink to the installed English model, not a copy.
void WorkingFolder::LinkModel() { fs::create_directory_symlink(kModel, dir_ / "data"); }

std::string WorkingFolder::SdkLog() const { return testsupport::ReadFile(dir_ / "kwo_sdk.log"); }

}  // namespace parlomo::testing
