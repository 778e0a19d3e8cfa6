#pragma once
// The working folder of one SDK recorder client case, entered for the life of the object:
// the client reads ./testdata there and kwo_sys writes ./kwo_sdk.log.
#include <filesystem>
#include <string>

#include "app/recognition/sdk_recorder/sdk_library.h"
#include "tests/support/temp_dir.h"

namespace parlomo::testing {

inline constexpr char kTestAppKey[] = "app-sdk";
inline constexpr char kTestDeveloperKey[] = "dev-sdk";

// The folder of the running test program, where the built programs and libraries lie.
std::filesystem::path ProgramFolder();

// kwo_sys and the recorder library loaded from ProgramFolder() as the program loads them,
// once for the test program.
const SdkCalls& LoadedSdk();

// An account file for the test keys with `url` as the cloud.
std::string AccountText(const std::string& url);

class WorkingFolder {
public:
    WorkingFolder();
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    void WriteAccount(const std::string& text);
    // ./testdata/stock_10001.gram: a small JSGF grammar of English words.
    void WriteGrammar();
    // ./data: the local engines read their model from the SDK's data folder.
    void LinkModel();
    std::string SdkLog() const;

private:
    testsupport::TempDir dir_;
    std::filesystem::path previous_;
};

}  // namespace parlomo::testing
