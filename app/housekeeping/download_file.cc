/*
 * Fetches a URL with libcurl into a freshly created `path`.part and renames it over `path` only
 * after a clean transfer and close. A Download record is shared by the write callback and the
 * progress callback. The write callback counts bytes against the size cap and writes them to the
 * file. The progress callback watches the stop token. After curl_easy_perform returns, the
 * record's flags and the owner check's refusal choose which DownloadFailure is reported. Options
 * are set through a lambda that stops at the first failing setopt, and each failure after the
 * partial file exists removes it.
 */
#include "app/housekeeping/download_file.h"

#include "app/text/curl_global.h"
#include "app/text/post_request.h"
#include "app/text/service_owner_check.h"

#include <curl/curl.h>
#include <glog/logging.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace parlomo {
namespace {

// Lets unique_ptr release the easy handle with curl_easy_cleanup on every return from
// DownloadFile.
struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// curl keeps only a pointer to the header list, so the list is held in a unique_ptr that lives
// through the whole transfer.
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A new file at `path`, 0600, never an existing file nor the target of a link someone
// planted there. A leftover of an earlier download is removed first (unlink removes a
// link itself, not what it points to).
std::FILE* CreatePrivateFile(const std::string& path) {
    // A failed unlink, usually because nothing is there, is ignored: O_EXCL below refuses anything
    // that still exists.
    unlink(path.c_str());
    // O_CREAT with O_EXCL fails if anything exists at the path, a dangling link included, so the
    // file opened is always the one just created.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    // On fdopen failure the descriptor and the empty file are removed, and errno is restored so
    // the caller's strerror reports fdopen's error rather than one from close or unlink.
    if (!file) {
        const int error = errno;
        close(fd);
        unlink(path.c_str());
        errno = error;
    }
    return file;
}

// Maps the owner check's refusal onto the matching failure. The caller only calls this when the
// refusal is not None, and None falls back to Failed.
DownloadFailure FailureOf(ServiceRefusal refusal) {
    switch (refusal) {
    case ServiceRefusal::ServiceOfAnotherUser: return DownloadFailure::ServiceOfAnotherUser;
    case ServiceRefusal::OwnerUnknown: return DownloadFailure::ServiceOwnerUnknown;
    case ServiceRefusal::PlainHttpNotLoopback: return DownloadFailure::PlainHttpNotLoopback;
    case ServiceRefusal::None: break;
    }
    return DownloadFailure::Failed;
}

// State shared by OnData and OnProgress through curl's user pointers. The flags they set are read
// after curl_easy_perform to tell why the transfer ended.
struct Download {
    std::FILE* file = nullptr;
    // OnData keeps this at or below max_bytes, so max_bytes - written never wraps.
    std::uint64_t written = 0;
    std::uint64_t max_bytes = 0;
    bool too_long = false;
    bool write_failed = false;
    int write_error = 0;
    std::stop_token stop;
    bool stopped = false;
};

// curl's write callback. Returning anything other than the byte count makes curl abort with a
// write error, so both refusals return 0 and leave a flag for the caller. The errno of a failed
// fwrite is saved at once. Example: max_bytes 1000, written 900, a 200-byte chunk: 200 > 100, so
// too_long is set and none of the chunk is written.
size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* download = static_cast<Download*>(user);
    const size_t bytes = size * count;
    if (bytes > download->max_bytes - download->written) {
        download->too_long = true;
        return 0;
    }
    if (std::fwrite(data, 1, bytes, download->file) != bytes) {
        download->write_failed = true;
        download->write_error = errno;
        return 0;
    }
    download->written += bytes;
    return bytes;
}

// curl's transfer-info callback, which curl also calls while no data flows. A non-zero return
// aborts the transfer, and that is how a stop request ends it. The byte counts are ignored.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* download = static_cast<Download*>(user);
    if (!download->stop.stop_requested()) return 0;
    download->stopped = true;
    return 1;
}

}  // namespace

bool DownloadFile(const std::string& url, const std::string& path, const DownloadLimits& limits,
                  std::stop_token stop, DownloadFailure* failure) {
    // `why` aliases the caller's failure or a local, so the code below assigns it without null
    // checks. It starts as Failed, so an early return reports something.
    DownloadFailure ignored = DownloadFailure::None;
    DownloadFailure& why = failure ? *failure : ignored;
    why = DownloadFailure::Failed;
    char error_buffer[CURL_ERROR_SIZE] = {};
    if (CURLcode ready = EnsureCurlReady(); ready != CURLE_OK) {
        LOG(ERROR) << "download of " << url << " failed: " << curl_easy_strerror(ready);
        return false;
    }
    // Plain http has nothing to show who answers but the socket's owner on loopback.
    // Before the handle: it outlives it.
    ServiceOwnerCheck owner_check(/*plain_http_only_on_loopback=*/true);
    std::unique_ptr<CURL, CurlEasyDeleter> handle(curl_easy_init());
    std::unique_ptr<curl_slist, CurlListDeleter> headers(curl_slist_append(nullptr, kProgramRequestHeader));
    if (!handle || !headers) {
        LOG(ERROR) << "download of " << url << " failed: no transfer handle";
        return false;
    }
    // The partial file sits beside `path`, so the final rename stays in one folder and replaces
    // `path` in one step.
    const std::string partial = path + ".part";
    Download download;
    download.file = CreatePrivateFile(partial);
    if (!download.file) {
        why = DownloadFailure::CannotWrite;
        LOG(ERROR) << "download of " << url << " failed: cannot make " << partial << ": " << std::strerror(errno);
        return false;
    }
    download.max_bytes = limits.max_bytes;
    // The token is moved into the shared record so that OnProgress can poll it from inside
    // curl_easy_perform.
    download.stop = std::move(stop);

    CURL* h = handle.get();
    CURLcode code = CURLE_OK;
    // Each setopt runs only while every earlier one succeeded, so `code` holds the first failure
    // and a half-configured transfer is never started.
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_USERAGENT, "Parlomo");
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_FOLLOWLOCATION, 1L);
    // A redirect must not step down from a checked server to an unchecked one.
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_MAXREDIRS, 5L);
    set(CURLOPT_FAILONERROR, 1L);  // an error page is not the file
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, std::max<long>(1, limits.low_speed_bytes));
    set(CURLOPT_LOW_SPEED_TIME, std::max<long>(1, static_cast<long>(limits.reply_silence.count())));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty string leaves curl's default certificate store in place.
    if (!limits.trusted_certificates.empty()) set(CURLOPT_CAINFO, limits.trusted_certificates.c_str());
    set(CURLOPT_WRITEFUNCTION, &OnData);
    set(CURLOPT_WRITEDATA, &download);
    set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    set(CURLOPT_XFERINFODATA, &download);
    set(CURLOPT_NOPROGRESS, 0L);
    // The owner check is attached only once every option is in place, and perform runs only if
    // attaching it succeeded too.
    if (code == CURLE_OK) code = owner_check.Install(h);
    if (code == CURLE_OK) code = curl_easy_perform(h);

    // fclose flushes buffered data, so a failed close means the partial file is incomplete even
    // when curl reported success. errno is captured right away for the log.
    const bool closed = std::fclose(download.file) == 0;
    const int close_error = errno;
    // Causes are tried in order of precedence: stop, peer refusal, size cap, write error, close
    // error, and only then curl's own message. A callback's refusal surfaces from curl as a
    // generic abort or write error, so the flags must be read first.
    if (code != CURLE_OK || !closed) {
        if (download.stopped) {
            why = DownloadFailure::Stopped;
            LOG(INFO) << "download of " << url << " given up: the program is closing";
        } else if (owner_check.refusal() != ServiceRefusal::None) {
            why = FailureOf(owner_check.refusal());
            LOG(ERROR) << "download of " << url << " refused, nothing sent: " << owner_check.detail();
        } else if (download.too_long) {
            why = DownloadFailure::TooLong;
            LOG(ERROR) << "download of " << url << " refused: longer than " << limits.max_bytes << " bytes";
        } else if (download.write_failed) {
            why = DownloadFailure::CannotWrite;
            LOG(ERROR) << "download of " << url << " failed: cannot write " << partial << ": "
                       << std::strerror(download.write_error);
        } else if (!closed) {
            why = DownloadFailure::CannotWrite;
            LOG(ERROR) << "download of " << url << " failed: cannot write " << partial << ": "
                       << std::strerror(close_error);
        } else {
            // The error buffer holds curl's detailed message when curl wrote one. Otherwise the
            // generic text for the code is used.
            LOG(ERROR) << "download of " << url << " failed: " << static_cast<int>(code) << " ("
                       << (error_buffer[0] ? error_buffer : curl_easy_strerror(code)) << ")";
        }
        // `path` was never touched on this route, so removing the partial file leaves everything
        // as it was before the call.
        unlink(partial.c_str());
        return false;
    }
    // rename replaces `path` in one step, so anyone opening `path` finds either the old file or
    // the complete new one.
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        why = DownloadFailure::CannotWrite;
        LOG(ERROR) << "download of " << url << " failed: cannot rename " << partial << " to " << path << ": "
                   << std::strerror(errno);
        unlink(partial.c_str());
        return false;
    }
    // None is set only here, after the rename succeeded.
    why = DownloadFailure::None;
    return true;
}

}  // namespace parlomo
