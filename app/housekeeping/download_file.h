#pragma once
// Downloading a file from a web address (http or https; HTTPS verifies the server's
// certificate and host name against the system's certificates). The file appears whole or
// not at all: the data goes to a temporary file beside `path`, renamed over `path` only when
// the server answered 200 to 299 and everything arrived. Proxies come from the usual
// environment variables.
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

namespace parlomo {

struct DownloadLimits {
    std::chrono::milliseconds connect = std::chrono::seconds(5);
    std::chrono::seconds reply_silence = std::chrono::seconds(7);  // longest time without data
    std::uint64_t max_bytes = std::uint64_t{1} << 30;              // more is refused
    std::string trusted_certificates;                               // a PEM file, or the system's
};

// True when `url` was stored as `path`. Failures are logged with their cause and leave
// `path` as it was. A stop requested on `stop` ends the download within about a second.
bool DownloadFile(const std::string& url, const std::string& path, const DownloadLimits& limits = {},
                  std::stop_token stop = {});

}  // namespace parlomo
