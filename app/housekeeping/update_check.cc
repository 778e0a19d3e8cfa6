/*
 * Runs one update check on a worker thread. After an optional delay, the check takes the single
 * check slot and picks a download folder. It then fetches and parses the channel's version file
 * and compares it with the installed version. When the published version is higher, it downloads
 * the installer, verifies its digest and Ed25519 signature, and asks the user on the UI thread
 * before starting it. Run claims the shared checking_ flag, and Check carries a CheckSlot that
 * clears the flag. That slot travels into the UI-thread question, so the flag stays set until the
 * user answers, even after the checker is destroyed.
 */
#include "app/housekeeping/update_check.h"

#include "app/housekeeping/installer_file.h"
#include "app/text/service_addresses.h"
#include "app/text/url_encode.h"
#include "platform/current_user.h"
#include "platform/profile_store.h"
#include "platform/program_paths.h"
#include "platform/text_codec.h"

#include <glog/logging.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace parlomo {
namespace {

constexpr size_t kChannelMax = 259;
constexpr size_t kMainVerMax = 127;

// Waits `delay` unless a stop is requested first; false when it was.
bool WaitUnlessStopped(std::chrono::milliseconds delay, std::stop_token stop) {
    // Only a stop request wakes this local condition variable, because the stop_token overload of
    // wait_for registers a callback for it. The predicate is always false, so wait_for returns
    // false both on timeout and on stop, and stop_requested() tells the two apart.
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    return !woken.wait_for(lock, stop, delay, [] { return false; }) && !stop.stop_requested();
}

// The version file as stored, never through a link, and only when it is no longer than a
// version file can be.
bool ReadVersionFile(const std::string& path, std::string* text) {
    // With O_NOFOLLOW, open fails when the last path component is a symbolic link. OpenFile owns
    // the descriptor and closes it on every return.
    OpenFile file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        // A missing file is normal when the download failed and no earlier copy exists, so ENOENT
        // is not logged.
        if (errno != ENOENT) PLOG(ERROR) << "cannot read the version file " << path;
        return false;
    }
    // The buffer is one byte longer than the maximum so an oversized file can be detected. A file
    // of exactly kVersionFileMaxBytes stops on a read of 0, while a longer one fills all
    // kVersionFileMaxBytes + 1 bytes and is refused below.
    char buffer[kVersionFileMaxBytes + 1];
    size_t length = 0;
    while (length < sizeof buffer) {
        ssize_t n = read(file.get(), buffer + length, sizeof buffer - length);
        // An interrupted read is retried without moving length.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            PLOG(ERROR) << "cannot read the version file " << path;
            return false;
        }
        if (n == 0) break;
        length += static_cast<size_t>(n);
    }
    if (length > kVersionFileMaxBytes) {
        LOG(ERROR) << "the version file " << path << " is longer than " << kVersionFileMaxBytes << " bytes";
        return false;
    }
    text->assign(buffer, length);
    return true;
}

std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }

// Why an installer may not be started; empty when it may.
std::string Unverified(const PublishedVersion& published, std::string_view installer, const UpdateKey& key) {
    if (published.signature.empty()) return "the version file carries no signature";
    if (published.sha256.empty()) return "the version file names no SHA-256";
    const std::string digest = Sha256Hex(installer);
    // ReadDigest lower-cases the published digest and Sha256Hex writes lower case, so a plain
    // string comparison suffices.
    if (digest != published.sha256)
        return "its SHA-256 " + digest + " differs from the published " + published.sha256;
    if (!VerifyUpdateSignature(key, installer, published.signature)) return "its signature is not the maker's";
    return {};
}

// Frees the one check's place when the last part of a check is done, on whichever thread
// that is, even after the checker is gone.
class CheckSlot {
public:
    // The flag is shared through the shared_ptr, so the destructor can still clear it after the
    // UpdateChecker and its checking_ member are gone.
    explicit CheckSlot(std::shared_ptr<std::atomic<bool>> taken) : taken_(std::move(taken)) {}
    ~CheckSlot() { taken_->store(false); }
    CheckSlot(const CheckSlot&) = delete;
    CheckSlot& operator=(const CheckSlot&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> taken_;
};

}  // namespace

// For example, a manual check of version "2.5" gives the manual found message, a blank line, then
// "Install version 2.5 now?".
std::u16string InstallQuestion(bool manual, std::string_view version) {
    return std::u16string(manual ? kManualUpdateFoundMessage : kAutomaticUpdateFoundMessage) + u"\n\nInstall version " +
           Utf8ToUtf16(version) + u" now?";
}

std::string UpdateDownloadFolder(const std::string& program_folder, std::string* cause) {
    // access() checks write permission with the real user id. A writable program folder is
    // returned as given, since it already ends with "/".
    if (!program_folder.empty() && access(program_folder.c_str(), W_OK) == 0) return program_folder;
    std::string base;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored. For example, with it unset and home "/home/u", the
    // folder is "/home/u/.cache/" + kUserFolderName + "/".
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) {
            if (cause) *cause = "the program folder is not writable and no home folder is known";
            return {};
        }
        base = home + "/.cache";
    }
    const std::string folder = base + "/" + kUserFolderName;
    SysStatus made = MakePrivateFolder(folder);
    if (!made) {
        if (cause) *cause = "the program folder is not writable and " + made.message;
        return {};
    }
    return folder + "/";
}

UpdateChecker::UpdateChecker(const ProfileStore& profile, ShellOpen&, std::string settings_path,
                             std::string program_folder, UpdateCheckHost host,
                             std::chrono::milliseconds automatic_delay, DownloadLimits limits, UpdateKey key)
    : profile_(profile), settings_path_(std::move(settings_path)), program_folder_(std::move(program_folder)),
      host_(std::move(host)), automatic_delay_(automatic_delay), limits_(std::move(limits)), key_(key) {}

// The workers are stopped and joined first, so no Run or Check touches the fields during
// destruction. A question already posted to the UI thread uses only its own copies.
UpdateChecker::~UpdateChecker() { workers_.StopAndJoin(); }

void UpdateChecker::StartAutomatic() {
    workers_.Start([this](std::stop_token stop) { Run(false, stop); });
}

void UpdateChecker::StartManual() {
    workers_.Start([this](std::stop_token stop) { Run(true, stop); });
}

void UpdateChecker::Tell(std::u16string_view text) {
    // The tell function and the text are copied into the task, because the view may not live until
    // the UI thread runs it.
    host_.run_on_ui([tell = host_.tell, text = std::u16string(text)] { tell(text, kUpdateCaption); });
}

void UpdateChecker::Run(bool manual, std::stop_token stop) {
    // Only the automatic check waits. A stop during the wait ends it before the slot flag is
    // touched.
    if (!manual && !WaitUnlessStopped(automatic_delay_, stop)) return;
    // exchange returns the old value: true means another check holds the slot, and false means
    // this call has just taken it.
    if (checking_->exchange(true)) {
        // Two checks would download over each other's files.
        LOG(INFO) << (manual ? "update check not started: another one runs"
                             : "automatic update check skipped: another one runs");
        if (manual) Tell(kUpdateCheckRunningMessage);
        return;
    }
    // The CheckSlot is made only after the flag is won, so only the winner clears it. It is passed
    // as shared_ptr<void> so the UI task can hold it too.
    Check(manual, std::make_shared<CheckSlot>(checking_), stop);
}

void UpdateChecker::Check(bool manual, std::shared_ptr<void> slot, std::stop_token stop) {
    std::string no_folder;
    const std::string folder = UpdateDownloadFolder(program_folder_, &no_folder);
    if (folder.empty()) {
        LOG(ERROR) << "update check ended: " << no_folder;
        if (manual) Tell(kUpdateNoFolderMessage);
        return;
    }
    const std::string installer = folder + kInstallerName;
    const std::string version_file = folder + kVersionFileName;
    // Deleting the previous installer first means a leftover file can never be checked in place of
    // a fresh download. A failed unlink is ignored.
    unlink(installer.c_str());  // the one a finished update left

    std::u16string channel = profile_.GetString(settings_path_, u"channel", u"channel", u"");
    // The channel is clamped to kChannelMax UTF-16 units and then percent-encoded, so it stays a
    // single path segment.
    if (channel.size() > kChannelMax) channel.resize(kChannelMax);
    const std::string base = Narrow(ServiceBaseUrl(profile_, settings_path_, WebService::Update));
    DownloadLimits version_limits = limits_;
    // The version file download takes the smaller of the configured byte limit and
    // kVersionFileMaxBytes.
    version_limits.max_bytes = std::min<std::uint64_t>(limits_.max_bytes, kVersionFileMaxBytes);
    DownloadFailure failure = DownloadFailure::None;
    DownloadFile(base + "/update/" + Narrow(UrlEncodeUtf8(channel)) + "/update.txt", version_file, version_limits,
                 stop, &failure);
    // A stop ends the check silently. The slot is released when Check returns.
    if (stop.stop_requested()) return;
    switch (failure) {
    case DownloadFailure::ServiceOfAnotherUser:
        // Every check says so: the user's own services are not running, someone else's are.
        Tell(kUpdateServiceOfAnotherUserMessage);
        return;
    // A refused service owner or plain http off loopback ends the check, telling only a manual
    // one.
    case DownloadFailure::ServiceOwnerUnknown:
    case DownloadFailure::PlainHttpNotLoopback:
        if (manual) Tell(kUpdateSiteUnreachableMessage);
        return;
    default:
        break;  // a failed download leaves a version file from an earlier check to read
    }

    std::string text;
    if (!ReadVersionFile(version_file, &text)) {
        LOG(INFO) << "update check ended: no version file";
        if (manual) Tell(kUpdateSiteUnreachableMessage);
        return;
    }
    const PublishedVersion published = ParseVersionFile(text);
    // A mainver that cannot be read gives 0, so any published version above 0 counts as newer.
    std::u16string mainver = profile_.GetString(settings_path_, u"mainver", u"mainver", u"");
    if (mainver.size() > kMainVerMax) mainver.resize(kMainVerMax);
    const double local = ReadVersionNumber(Narrow(mainver));

    // For example, local "2.4" and published "2.5" give 2.4 < 2.5, so the install path is taken.
    // Published "2.4", or a first line that reads as 0, ends the check here.
    if (!(local < published.version)) {
        if (manual) {
            // Only a manual check deletes the version file when nothing newer exists; an automatic
            // check leaves it in place.
            unlink(version_file.c_str());
            Tell(kLatestVersionMessage);
        }
        return;
    }
    // From here the version file is gone, so a later failed download cannot fall back to it.
    unlink(version_file.c_str());
    LOG(INFO) << "进入更新逻辑";
    // As root, FolderSafeForRoot must accept the download folder before any installer is
    // downloaded into it.
    if (CurrentUserId() == 0) {
        SysStatus safe = FolderSafeForRoot(folder);
        if (!safe) {
            LOG(ERROR) << "version " << published.version_text << " is not installed: " << safe.message;
            Tell(kUpdateUnsafeFolderMessage);
            return;
        }
    }
    DownloadLimits installer_limits = limits_;
    // The installer download takes the smaller of the configured limit and kInstallerMaxBytes, and
    // the same cap is passed to OpenInstaller below.
    installer_limits.max_bytes = std::min<std::uint64_t>(limits_.max_bytes, kInstallerMaxBytes);
    // The current time as a query value makes each installer address distinct.
    const std::string url = base + "/download/ParlomoGEN.exe?abc=" + std::to_string(std::time(nullptr));
    DownloadFile(url, installer, installer_limits, stop, &failure);
    if (stop.stop_requested()) return;
    if (failure == DownloadFailure::ServiceOfAnotherUser) {
        Tell(kUpdateServiceOfAnotherUserMessage);
        return;
    }
    // Any other download failure ends the check, telling only a manual one.
    if (failure != DownloadFailure::None) {
        if (manual) Tell(kUpdateDownloadFailedMessage);
        return;
    }

    auto file = std::make_shared<OpenFile>();
    std::string content;
    SysStatus opened = OpenInstaller(installer, static_cast<off_t>(installer_limits.max_bytes), file.get());
    // The installer is read only if opening succeeded. Either failure's message becomes the
    // refusal reason, and verification runs only on success.
    if (opened) opened = ReadInstaller(*file, &content);
    const std::string refused = opened ? Unverified(published, content, key_) : opened.message;
    // The installer bytes are dropped once judged. The open file still refers to what was checked.
    content = {};
    if (!refused.empty()) {
        LOG(ERROR) << "the downloaded installer of version " << published.version_text
                   << " is not started: " << refused;
        unlink(installer.c_str());
        Tell(kUpdateNotVerifiedMessage);
        return;
    }
    // The question waits for the user on the UI thread; the check's place stays taken until
    // it is answered. Nothing of the checker is used there: it may be gone by then.
    host_.run_on_ui([host = host_, manual, file, slot, installer, version = published.version_text] {
        if (!host.confirm) {
            LOG(ERROR) << "version " << version << " is not installed: the user cannot be asked";
            unlink(installer.c_str());
            return;
        }
        if (!host.confirm(InstallQuestion(manual, version), kUpdateCaption)) {
            LOG(INFO) << "the user declined to install version " << version;
            unlink(installer.c_str());
            return;
        }
        LOG(INFO) << "下载完成启动安装命令";
        // The installer is started from the descriptor that was verified, not reopened by name.
        SysStatus started = StartOpenFile(*file, {installer, kInstallerArgument});
        if (!started) {
            // Ending now would leave the user with neither the update nor the program.
            LOG(ERROR) << "the installer did not start: " << started.message;
            host.tell(kUpdateNotStartedMessage, kUpdateCaption);
            return;
        }
        // The program ends only after the installer has started.
        host.end_program();
    });
}

}  // namespace parlomo
