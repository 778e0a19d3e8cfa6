// The three Debian packages CPack makes from this build, against the install rules: each
// holds exactly what `cmake --install` puts in its component, under the packaging prefix,
// and the packages depend on each other as users need them to.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::ReadFile;
using testsupport::TempDir;

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and standard error together
};

ProgramRun RunIn(const std::vector<std::string>& argv, const fs::path& working_dir) {
    TempDir capture;
    ProgramRun run;
    {
        ChildProcess child(argv, {}, (capture / "output").string(), working_dir.string());
        run.status = child.wait(900s);
    }
    run.output = ReadFile(capture / "output");
    return run;
}

// The paths (files, links and folders) under `root`, as "/path" relative to it.
std::set<std::string> PathsUnder(const fs::path& root) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert("/" + entry.path().lexically_relative(root).string());
    return paths;
}

// The paths a package holds, from `dpkg-deb --contents`, in the same form ("./usr/x" -> "/usr/x";
// a link's " -> target" dropped; no trailing '/').
std::set<std::string> PathsInPackage(const fs::path& package) {
    const ProgramRun listing = RunIn({"dpkg-deb", "--contents", package.string()}, package.parent_path());
    EXPECT_EQ(listing.status, 0) << listing.output;
    std::set<std::string> paths;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        const size_t name = line.find(" ./");
        if (name == std::string::npos) continue;
        std::string path = line.substr(name + 2);
        if (size_t arrow = path.find(" -> "); arrow != std::string::npos) path.resize(arrow);
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        if (path != "/") paths.insert(path);
    }
    return paths;
}

std::string Field(const fs::path& package, const std::string& field) {
    const ProgramRun run = RunIn({"dpkg-deb", "--field", package.string(), field}, package.parent_path());
    EXPECT_EQ(run.status, 0) << run.output;
    std::string value = run.output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

class DebianPackages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        out_ = new TempDir;
        cpack_ = new ProgramRun(RunIn({PARLOMO_CPACK_COMMAND, "--config", std::string(PARLOMO_BUILD_DIR) + "/CPackConfig.cmake",
                                "-B", out_->path().string()},
                               out_->path()));
    }
    static void TearDownTestSuite() {
        delete cpack_;
        delete out_;
    }
    void SetUp() override { ASSERT_EQ(cpack_->status, 0) << cpack_->output; }

    // The one package whose name starts with `name` + "_".
    static fs::path Package(const std::string& name) {
        fs::path found;
        for (const auto& entry : fs::directory_iterator(out_->path()))
            if (entry.path().filename().string().rfind(name + "_", 0) == 0 && entry.path().extension() == ".deb")
                found = entry.path();
        return found;
    }

    static TempDir* out_;
    static ProgramRun* cpack_;
};
TempDir* DebianPackages::out_ = nullptr;
ProgramRun* DebianPackages::cpack_ = nullptr;

TEST_F(DebianPackages, EachPackageHoldsExactlyItsInstallComponent) {
    const struct {
        const char* package;
        const char* component;
        const char* sample;  // one file that names the package's job, under the prefix
    } cases[] = {
        {"parlomo", "program", "/share/applications/parlomo.desktop"},
        {"libkwo-asr1", "sdk_runtime", "/" PARLOMO_INSTALL_LIBDIR "/libkwo_asr.so.1"},
        {"libkwo-asr-dev", "sdk_dev", "/include/kwo/kwo_asr.h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        const fs::path package = Package(c.package);
        ASSERT_FALSE(package.empty()) << "no package " << c.package << " in " << cpack_->output;
        TempDir staged;
        const fs::path prefix = staged.path().string() + PARLOMO_PACKAGING_PREFIX;
        const ProgramRun installed = RunIn({PARLOMO_CMAKE_COMMAND, "--install", PARLOMO_BUILD_DIR, "--component", c.component,
                                     "--prefix", prefix.string()},
                                    staged.path());
        ASSERT_EQ(installed.status, 0) << installed.output;
        const std::set<std::string> expected = PathsUnder(staged.path());
        EXPECT_EQ(PathsInPackage(package), expected);
        EXPECT_EQ(expected.count(PARLOMO_PACKAGING_PREFIX + std::string(c.sample)), 1u) << c.sample;
    }
}

TEST_F(DebianPackages, PackagesDependOnTheLibrariesTheyNeed) {
    const std::string version = Field(Package("libkwo-asr1"), "Version");
    EXPECT_FALSE(version.empty());
    const std::string program = Field(Package("parlomo"), "Depends");
    const std::string dev = Field(Package("libkwo-asr-dev"), "Depends");
    const struct {
        const std::string& depends;
        std::string needed;
    } cases[] = {
        {program, "libkwo-asr1 (= " + version + ")"},
        {program, "pocketsphinx-en-us"},
        {program, "xdg-utils"},
        {program, "libqt6widgets6"},  // found by dpkg-shlibdeps in what the program links
        {dev, "libkwo-asr1 (= " + version + ")"},
    };
    for (const auto& c : cases) EXPECT_NE(c.depends.find(c.needed), std::string::npos) << c.needed << " in " << c.depends;
}

}  // namespace
