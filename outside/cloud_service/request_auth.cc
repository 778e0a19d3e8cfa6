#include "outside/cloud_service/request_auth.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "outside/cloud_service/res_codes.h"
#include "outside/digest/md5_hex.h"

namespace cloud {
namespace {

// mktime and localtime_r read the time zone through the C library's shared state; the HTTP
// workers take turns so that none reads it while another sets it up.
std::mutex& TimeZoneLock() {
    static std::mutex lock;
    return lock;
}

// False unless the text is exactly "YYYY-MM-DD hh:mm:ss" naming a real local time.
bool ParseRequestDate(std::string_view text, std::chrono::system_clock::time_point* when) {
    if (text.size() != 19) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (!separator && (text[i] < '0' || text[i] > '9')) return false;
    }
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') return false;
    auto number = [&](size_t at, size_t length) {
        int value = 0;
        for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    // The system clock counts nanoseconds in 64 bits (about 1678 to 2262): a date outside
    // these years could not be compared with it, and no signing client sends one.
    const int year = number(0, 4);
    if (year < 1970 || year > 2200) return false;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = number(5, 2) - 1;
    fields.tm_mday = number(8, 2);
    fields.tm_hour = number(11, 2);
    fields.tm_min = number(14, 2);
    fields.tm_sec = number(17, 2);
    fields.tm_isdst = -1;
    const std::tm asked = fields;
    std::time_t seconds;
    {
        std::lock_guard lock(TimeZoneLock());
        seconds = std::mktime(&fields);
    }
    // mktime moves out-of-range fields into range (February 30th into March): refuse those.
    if (seconds == static_cast<std::time_t>(-1) || fields.tm_mday != asked.tm_mday || fields.tm_mon != asked.tm_mon ||
        fields.tm_min != asked.tm_min || fields.tm_sec != asked.tm_sec)
        return false;
    *when = std::chrono::system_clock::from_time_t(seconds);
    return true;
}

}  // namespace

AuthVerdict CheckRequestAuth(const Accounts& accounts, std::string_view app_key, std::string_view request_date,
                             std::string_view session_key, std::chrono::system_clock::time_point now) {
    using Kind = AuthVerdict::Kind;
    auto account = accounts.find(app_key);
    if (app_key.empty()) return {Kind::kAppKeyInvalid, "no x-app-key"};
    if (account == accounts.end()) return {Kind::kAppKeyInvalid, "unknown app key \"" + std::string(app_key) + "\""};
    std::chrono::system_clock::time_point when;
    if (!ParseRequestDate(request_date, &when))
        return {Kind::kRequestDateInvalid, "x-request-date \"" + std::string(request_date) + "\" is not a local time"};
    const auto off = std::chrono::duration_cast<std::chrono::seconds>(when > now ? when - now : now - when);
    if (off > kDateTolerance)
        return {Kind::kRequestDateInvalid, "x-request-date " + std::string(request_date) + " is " +
                                               std::to_string(off.count()) + " s off this machine's clock"};
    if (session_key.empty()) return {Kind::kSessionKeyInvalid, "no x-session-key"};
    if (session_key != digest::Md5Hex(std::string(request_date) + account->second))
        return {Kind::kSessionKeyInvalid, "x-session-key does not match the date and the developer key"};
    return {Kind::kAccepted, ""};
}

std::string FormatRequestDate(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm fields{};
    {
        std::lock_guard lock(TimeZoneLock());
        localtime_r(&seconds, &fields);
    }
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", fields.tm_year + 1900, fields.tm_mon + 1,
                  fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}

const char* AuthRefusalCode(AuthVerdict::Kind kind) {
    switch (kind) {
    case AuthVerdict::Kind::kAccepted: return nullptr;
    case AuthVerdict::Kind::kAppKeyInvalid: return res_code::kAppKeyInvalid;
    case AuthVerdict::Kind::kRequestDateInvalid: return res_code::kRequestDateInvalid;
    case AuthVerdict::Kind::kSessionKeyInvalid: return res_code::kSessionKeyInvalid;
    }
    return res_code::kAppKeyInvalid;
}

}  // namespace cloud
