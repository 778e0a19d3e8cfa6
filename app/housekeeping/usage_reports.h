#pragma once
// The usage reports to the maker: the device report once per start, a key-down report for
// every press that starts a recording, a key-up report after each stop of a cloud
// dictation. Each goes out as one web request of its own on a worker; nobody reads the
// answer and nothing is retried, so a report that fails changes nothing for the user
// (PostRequest logs the failure).
//
// Every value is percent-encoded (UrlEncodeUtf8), so a key with "&" or a space arrives whole
// instead of changing the query.
#include <string>

#include "app/housekeeping/report_values.h"

namespace parlomo {

class ProfileStore;
class WebRequests;

inline constexpr char16_t kDeviceReportPath[] = u"/tv-server/informationSubmission";
inline constexpr char16_t kKeyReportPath[] = u"/mouseRequestHabitDao.json";

// `base` + "/tv-server/informationSubmission?uuid=…&customerChannel=…&sn=…&pushChannelId=…&imei=…&version=…"
// with appkey, channel, appkey, appkey, SN, version.
std::u16string DeviceReportUrl(std::u16string_view base, const ReportValues& values);
// `base` + "/mouseRequestHabitDao.json?uuid=…&customerChannel=…&action_type=key_down&resultCode=200&imei=…&version=…"
std::u16string KeyDownReportUrl(std::u16string_view base, const ReportValues& values);
// The same with action_type=key_up and the stop's result code (0 for success).
std::u16string KeyUpReportUrl(std::u16string_view base, const ReportValues& values, int result_code);

// Sends the reports through `web` with the values and the report server's address read
// afresh for each one. The references must outlive the object.
class UsageReports {
public:
    UsageReports(const ProfileStore& profile, WebRequests& web, std::string settings_path, std::string program_folder);

    void SendDeviceReport();
    void SendKeyDownReport();
    void SendKeyUpReport(int result_code);

private:
    void Send(const std::u16string& url);
    std::u16string Base() const;
    ReportValues Values() const;

    const ProfileStore& profile_;
    WebRequests& web_;
    const std::string settings_path_;
    const std::string program_folder_;
};

}  // namespace parlomo
