#pragma once
// Downloading a file from a web address (https, or plain http from a service of this user
// on loopback; HTTPS verifies the server's certificate and host name against the system's
// certificates). The file appears whole or not at all: the data goes to a new file beside
// `path` (`path` + ".part", created afresh, never through a link), renamed over `path` only
// when the server answered 200 to 299 and everything arrived. Files are made 0600.
// Redirects are followed to https addresses only. Before anything is sent on a connection,
// its peer is checked: a loopback service must run as this program's user, and plain http
// must stay on loopback. Proxies come from the usual environment variables.
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

namespace parlomo {

struct DownloadLimits {
    std::chrono::milliseconds connect = std::chrono::seconds(5);
    // The download fails when fewer than `low_speed_bytes` per second arrived over this long
    // (a silent server included).
    std::chrono::seconds reply_silence = std::chrono::seconds(7);
    long low_speed_bytes = 256;
    std::uint64_t max_bytes = std::uint64_t{1} << 30;  // more is refused
    std::string trusted_certificates;                   // a PEM file, or the system's
};

// Why a download failed.
enum class DownloadFailure {
    None,
    Failed,                // no answer, an error status, a refused redirect, a cut transfer
    TooLong,               // more than `max_bytes`
    CannotWrite,           // the file could not be made or written
    ServiceOfAnotherUser,  // a loopback service of another user answered: nothing was sent
    ServiceOwnerUnknown,   // whose the loopback service is could not be told: nothing was sent
    PlainHttpNotLoopback,  // plain http to another machine: nothing was sent
    Stopped,               // given up on a stop request
};

// True when `url` was stored as `path`. Failures are logged with their cause and leave
// `path` as it was; `failure`, when given, says why (None on success). A stop requested
// on `stop` ends the download within about a second.
bool DownloadFile(const std::string& url, const std::string& path, const DownloadLimits& limits = {},
                  std::stop_token stop = {}, DownloadFailure* failure = nullptr);

}  // namespace parlomo
