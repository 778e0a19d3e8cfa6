#include "app/housekeeping/update_check.h"

#include "app/text/service_addresses.h"
#include "app/text/url_encode.h"
#include "platform/profile_store.h"
#include "platform/shell_open.h"
#include "platform/text_codec.h"

#include <openssl/evp.h>
#include <glog/logging.h>

#include <cctype>
#include <charconv>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace parlomo {
namespace {

constexpr size_t kVersionLineMax = 9;
constexpr size_t kChannelMax = 259;
constexpr size_t kMainVerMax = 127;
constexpr char kVersionFileName[] = "Update.ini";

// Waits `delay` unless a stop is requested first; false when it was.
bool WaitUnlessStopped(std::chrono::milliseconds delay, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    return !woken.wait_for(lock, stop, delay, [] { return false; }) && !stop.stop_requested();
}

bool ReadWholeFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }

struct EvpMdCtxDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

double ReadVersionNumber(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    double value = 0;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value,
                                        std::chars_format::fixed);
    (void)end;
    return error == std::errc() ? value : 0;
}

PublishedVersion ParseVersionFile(std::string_view text) {
    PublishedVersion published;
    size_t line_end = text.find('\n');
    std::string_view first = text.substr(0, line_end);
    published.version = ReadVersionNumber(first.substr(0, kVersionLineMax));
    if (line_end == std::string_view::npos) return published;
    std::string_view second = text.substr(line_end + 1);
    second = second.substr(0, second.find('\n'));
    while (!second.empty() && std::isspace(static_cast<unsigned char>(second.back()))) second.remove_suffix(1);
    while (!second.empty() && std::isspace(static_cast<unsigned char>(second.front()))) second.remove_prefix(1);
    if (second.size() != 64) return published;
    std::string digest;
    for (char c : second) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return published;
        digest.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    published.sha256 = digest;
    return published;
}

std::string Sha256OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::unique_ptr<EVP_MD_CTX, EvpMdCtxDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        if (in.gcount() > 0 && EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(in.gcount())) != 1)
            return {};
    }
    if (in.bad()) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

UpdateChecker::UpdateChecker(const ProfileStore& profile, ShellOpen& shell, std::string settings_path,
                             std::string program_folder, UpdateCheckHost host,
                             std::chrono::milliseconds automatic_delay, DownloadLimits limits)
    : profile_(profile), shell_(shell), settings_path_(std::move(settings_path)),
      program_folder_(std::move(program_folder)), host_(std::move(host)), automatic_delay_(automatic_delay),
      limits_(std::move(limits)) {}

UpdateChecker::~UpdateChecker() { workers_.StopAndJoin(); }

void UpdateChecker::StartAutomatic() {
    workers_.Start([this](std::stop_token stop) { Run(false, stop); });
}

void UpdateChecker::StartManual() {
    workers_.Start([this](std::stop_token stop) { Run(true, stop); });
}

void UpdateChecker::Run(bool manual, std::stop_token stop) {
    const std::string installer = program_folder_ + kInstallerName;
    const std::string version_file = program_folder_ + kVersionFileName;
    unlink(installer.c_str());  // the one a finished update left
    if (!manual && !WaitUnlessStopped(automatic_delay_, stop)) return;

    std::u16string channel = profile_.GetString(settings_path_, u"channel", u"channel", u"");
    if (channel.size() > kChannelMax) channel.resize(kChannelMax);
    const std::string base = Narrow(ServiceBaseUrl(profile_, settings_path_, WebService::Update));
    // A failed download leaves a version file from an earlier check to read.
    DownloadFile(base + "/update/" + Narrow(UrlEncodeUtf8(channel)) + "/update.txt", version_file, limits_, stop);
    if (stop.stop_requested()) return;

    std::string text;
    if (!ReadWholeFile(version_file, &text)) {
        LOG(INFO) << "update check ended: no version file";
        return;
    }
    const PublishedVersion published = ParseVersionFile(text);
    std::u16string mainver = profile_.GetString(settings_path_, u"mainver", u"mainver", u"");
    if (mainver.size() > kMainVerMax) mainver.resize(kMainVerMax);
    const double local = ReadVersionNumber(Narrow(mainver));

    if (!(local < published.version)) {
        if (manual) {
            unlink(version_file.c_str());
            host_.run_on_ui([this] { host_.tell(kLatestVersionMessage, u""); });
        }
        return;
    }
    unlink(version_file.c_str());
    LOG(INFO) << "进入更新逻辑";
    const std::string url = base + "/download/ParlomoGEN.exe?abc=" + std::to_string(std::time(nullptr));
    const bool downloaded = DownloadFile(url, installer, limits_, stop);
    if (stop.stop_requested()) return;
    bool verified = false;
    if (downloaded) {
        const std::string digest = Sha256OfFile(installer);
        verified = !published.sha256.empty() && digest == published.sha256;
        if (!verified) {
            LOG(ERROR) << "the downloaded installer is not started: its SHA-256 " << digest
                       << (published.sha256.empty() ? " cannot be checked, the version file names none"
                                                    : " differs from the published " + published.sha256);
            unlink(installer.c_str());
        }
    }
    host_.run_on_ui([this, manual, downloaded, verified, installer] {
        if (manual) host_.tell(kManualUpdateFoundMessage, kUpdateCaption);
        if (!downloaded) return;
        if (!verified) {
            host_.tell(kUpdateNotVerifiedMessage, kUpdateCaption);
            return;
        }
        LOG(INFO) << "下载完成启动安装命令";
        if (!manual) host_.tell(kAutomaticUpdateFoundMessage, kUpdateCaption);
        StartInstaller(installer, manual);
    });
}

void UpdateChecker::StartInstaller(const std::string& installer, bool) {
    if (chmod(installer.c_str(), 0755) != 0) {
        PLOG(ERROR) << "the installer cannot be made executable: " << installer;
        return;
    }
    SysStatus started = shell_.Open(installer, {kInstallerArgument});
    if (!started) {
        // Ending now would leave the user with neither the update nor the program.
        LOG(ERROR) << "the installer did not start: " << started.message;
        return;
    }
    host_.end_program();
}

}  // namespace parlomo
