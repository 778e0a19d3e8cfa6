#pragma once
// The update check: once automatically 15 s after start-up and whenever the user asks from
// the menu. The version published for the installation's channel
// (<update>/update/<channel>/update.txt, stored as "Update.ini") is compared with
// custom.ini's [mainver] mainver, both read as decimal numbers (so 1.10 reads as 1.1). A
// higher published version downloads the installer
// (<update>/download/ParlomoGEN.exe?abc=<time>) as "install_.exe", checks it, asks the
// user, starts it with "/install" and ends the program.
//
// Only an installer signed with the maker's key is started (see version_file.h and
// update_signature.h): a missing or wrong signature, or a digest that does not match,
// deletes the download, starts nothing and tells the user. The installer is checked and
// started from one open file, never re-opened by name in between. Root never starts one
// from a folder another user can write.
//
// Downloads go to the program folder, or to $XDG_CACHE_HOME/parlomo/ (made 0700) when the
// program folder is not writable. The update address must be https, or plain http to a
// service of this user on loopback (see download_file.h). When the version file cannot be
// downloaded for another reason than another user's service, a leftover "Update.ini" is
// read instead. One check runs at a time: a manual check while another runs says so, an
// automatic one is skipped. A manual check always answers; an automatic one speaks only
// when there is something to install or something the user must know.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/housekeeping/download_file.h"
#include "app/housekeeping/update_signature.h"
#include "app/housekeeping/version_file.h"
#include "ui/worker_pool.h"

namespace parlomo {

class ProfileStore;
class ShellOpen;

// The caption of the update check's messages: the program's name.
inline constexpr char16_t kUpdateCaption[] = u"Parlomo";
// The first words of the question before an install, in a manual and an automatic check.
inline constexpr char16_t kManualUpdateFoundMessage[] =
    u"Find a new version, please upgrade, click the confirmation program back background automatically download";
inline constexpr char16_t kAutomaticUpdateFoundMessage[] = u"Find a new version, please upgrade";
inline constexpr char16_t kLatestVersionMessage[] = u"It's the latest version already";
inline constexpr char16_t kUpdateNotVerifiedMessage[] =
    u"The downloaded update could not be verified, so it was not installed";
inline constexpr char16_t kUpdateCheckRunningMessage[] = u"An update check is already running";
inline constexpr char16_t kUpdateSiteUnreachableMessage[] =
    u"The update check failed: the version file could not be downloaded";
inline constexpr char16_t kUpdateDownloadFailedMessage[] = u"The update could not be downloaded";
inline constexpr char16_t kUpdateServiceOfAnotherUserMessage[] =
    u"The update service on this computer runs for another user, so it was not used";
inline constexpr char16_t kUpdateNotStartedMessage[] = u"The installer could not be started";
inline constexpr char16_t kUpdateUnsafeFolderMessage[] =
    u"The update was not installed: other users can write to the folder it would start from";
inline constexpr char16_t kUpdateNoFolderMessage[] = u"The update check failed: no folder to download into";
inline constexpr char kInstallerName[] = "install_.exe";
inline constexpr char kInstallerArgument[] = "/install";
inline constexpr char kVersionFileName[] = "Update.ini";
// An installer larger than this is not one of ours.
inline constexpr std::uint64_t kInstallerMaxBytes = std::uint64_t{512} << 20;

// The question asked before an install: the found message, then "Install version 2.5 now?".
std::u16string InstallQuestion(bool manual, std::string_view version);

// Where the check keeps its downloads: `program_folder` when this process may write to it,
// else $XDG_CACHE_HOME/parlomo/ (only when absolute), else ~/.cache/parlomo/, made private
// (0700). Ends with "/"; empty, with the cause in `*cause` (when given), when no folder
// can be had.
std::string UpdateDownloadFolder(const std::string& program_folder, std::string* cause);

// What the check needs of the program. Called on the UI thread.
struct UpdateCheckHost {
    std::function<void(std::function<void()>)> run_on_ui;
    // An information message box (the information icon, `caption` as its title) with an
    // OK button; returns once it is closed.
    std::function<void(std::u16string_view text, std::u16string_view caption)> tell;
    // A question box with Yes and No (`caption` as its title); true for Yes. Without it,
    // nothing is installed.
    std::function<bool(std::u16string_view text, std::u16string_view caption)> confirm;
    // Ends the program normally with exit code 0.
    std::function<void()> end_program;
};

class UpdateChecker {
public:
    // `program_folder` ends with "/". The references must outlive the checker. `key` is the
    // key installers must be signed with. `shell` is not used: the installer is started
    // from the file that was checked.
    UpdateChecker(const ProfileStore& profile, ShellOpen& shell, std::string settings_path,
                  std::string program_folder, UpdateCheckHost host,
                  std::chrono::milliseconds automatic_delay = std::chrono::seconds(15),
                  DownloadLimits limits = {}, UpdateKey key = MakerUpdateKey());
    // Gives up the checks still running and waits for them.
    ~UpdateChecker();

    // From any thread.
    void StartAutomatic();
    void StartManual();
    // Waits until no check runs; false when `timeout` passed first.
    bool WaitIdle(std::chrono::milliseconds timeout) { return workers_.WaitIdle(timeout); }

private:
    void Run(bool manual, std::stop_token stop);
    // `slot` keeps the one check's place taken while it lives.
    void Check(bool manual, std::shared_ptr<void> slot, std::stop_token stop);
    // Tells the user on the UI thread.
    void Tell(std::u16string_view text);

    const ProfileStore& profile_;
    const std::string settings_path_;
    const std::string program_folder_;
    const UpdateCheckHost host_;
    const std::chrono::milliseconds automatic_delay_;
    const DownloadLimits limits_;
    const UpdateKey key_;
    // Whether a check is past its wait and not done (its question may still be open on
    // the UI thread, which may outlive the checker).
    const std::shared_ptr<std::atomic<bool>> checking_ = std::make_shared<std::atomic<bool>>(false);
    ui::WorkerPool workers_;  // last: its workers use the fields above
};

}  // namespace parlomo
