#pragma once
// The update check: once automatically 15 s after start-up and whenever the user asks from
// the menu. The version published for the installation's channel
// (<update>/update/<channel>/update.txt, stored as "Update.ini" in the program folder) is
// compared with custom.ini's [mainver] mainver, both read as decimal numbers (so 1.10 reads
// as 1.1). A higher published version downloads the installer
// (<update>/download/ParlomoGEN.exe?abc=<time>) as "install_.exe", tells the user, starts it
// with "/install" and ends the program.
//
// The version file's second line is the installer's SHA-256 in hex. An installer whose
// digest does not match, or a version file without one, is not started: the user is told.
// The installer is made executable and started directly with its one argument, never
// through a shell. When the version file cannot be downloaded, a leftover "Update.ini" is
// read instead.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "app/housekeeping/download_file.h"
#include "ui/worker_pool.h"

namespace parlomo {

class ProfileStore;
class ShellOpen;

inline constexpr char16_t kUpdateCaption[] = u"Online update";
inline constexpr char16_t kManualUpdateFoundMessage[] =
    u"Find a new version, please upgrade, click the confirmation program back background automatically download";
inline constexpr char16_t kAutomaticUpdateFoundMessage[] = u"Find a new version, please upgrade";
inline constexpr char16_t kLatestVersionMessage[] = u"It's the latest version already";
inline constexpr char16_t kUpdateNotVerifiedMessage[] =
    u"The downloaded update could not be verified, so it was not installed";
inline constexpr char kInstallerName[] = "install_.exe";
inline constexpr char kInstallerArgument[] = "/install";

// The leading decimal number of `text` after blanks ("1.10abc" → 1.1); 0 when there is none.
double ReadVersionNumber(std::string_view text);

// What the version file says: the published version (its first line, at most 9
// characters) and the installer's SHA-256 (its second line, lower-case; empty when missing
// or not 64 hex digits).
struct PublishedVersion {
    double version = 0;
    std::string sha256;
};
PublishedVersion ParseVersionFile(std::string_view text);

// The SHA-256 of a file's content in lower-case hex; empty when it cannot be read.
std::string Sha256OfFile(const std::string& path);

// What the check needs of the program. Called on the UI thread.
struct UpdateCheckHost {
    std::function<void(std::function<void()>)> run_on_ui;
    // A message box with an OK button; returns once it is closed.
    std::function<void(std::u16string_view text, std::u16string_view caption)> tell;
    // Ends the program normally with exit code 0.
    std::function<void()> end_program;
};

class UpdateChecker {
public:
    // `program_folder` ends with "/". The references must outlive the checker.
    UpdateChecker(const ProfileStore& profile, ShellOpen& shell, std::string settings_path,
                  std::string program_folder, UpdateCheckHost host,
                  std::chrono::milliseconds automatic_delay = std::chrono::seconds(15),
                  DownloadLimits limits = {});
    // Gives up the checks still running and waits for them.
    ~UpdateChecker();

    void StartAutomatic();
    void StartManual();
    // Waits until no check runs; false when `timeout` passed first.
    bool WaitIdle(std::chrono::milliseconds timeout) { return workers_.WaitIdle(timeout); }

private:
    void Run(bool manual, std::stop_token stop);
    void StartInstaller(const std::string& installer, bool manual);

    const ProfileStore& profile_;
    ShellOpen& shell_;
    const std::string settings_path_;
    const std::string program_folder_;
    const UpdateCheckHost host_;
    const std::chrono::milliseconds automatic_delay_;
    const DownloadLimits limits_;
    ui::WorkerPool workers_;  // last: its workers use the fields above
};

}  // namespace parlomo
