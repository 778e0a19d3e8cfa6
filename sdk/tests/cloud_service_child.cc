#include "sdk/tests/cloud_service_child.h"

#include <chrono>
#include <regex>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace sdktest {

CloudServiceChild::CloudServiceChild(const std::filesystem::path& program_folder,
                                     const std::string& account)
    : log_(dir_ / "cloud_service.log") {
    // The service takes its accounts from a file only its user can read.
    const std::filesystem::path accounts = dir_ / "accounts";
    testsupport::WriteFile(accounts, account + "\n");
    std::filesystem::permissions(accounts, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{(program_folder / "cloud_service").string(), "--port", "0",
                                 "--accounts", accounts.string()},
        std::vector<std::string>{}, log_.string());
    // The model loads in the background; a recognition before it is loaded would wait on
    // it inside the service, so wait here, where the bound is generous.
    std::smatch match;
    std::string text;
    testsupport::WaitUntil(
        [&] {
            text = testsupport::ReadFile(log_);
            return std::regex_search(text, match,
                                     std::regex(R"((^|\n)listening on 127\.0\.0\.1:(\d+)\n)")) &&
                   text.find("] loaded ") != std::string::npos;
        },
        std::chrono::seconds(180));
    if (!match.empty() && text.find("] loaded ") != std::string::npos) {
        port_ = std::stoi(match[2]);
    }
}

std::string CloudServiceChild::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string CloudServiceChild::Log() const { return testsupport::ReadFile(log_); }

}  // namespace sdktest
