#pragma once
// The project's cloud recognition service (outside/cloud_service) as a child process on a
// port it picks, for suites that recognize through the real cloud engine. The program is
// looked for in the build's program folder; it is killed with the object.
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace sdktest {

class CloudServiceChild {
public:
    // `program_folder` holds cloud_service; `account` is "APPKEY:DEVELOPERKEY".
    // Returns once the service listens and its model is loaded (or the generous bound
    // passed: port() is then -1 and Log() says why).
    CloudServiceChild(const std::filesystem::path& program_folder, const std::string& account);

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string Url() const;
    // Everything the service wrote: the request lines and any failure.
    std::string Log() const;

private:
    testsupport::TempDir dir_;
    std::filesystem::path log_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    int port_ = -1;
};

}  // namespace sdktest
