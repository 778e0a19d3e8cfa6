/*
 * Builds report addresses by appending a report path and a query of percent-encoded values to the
 * service base, and posts each one without reading the answer. The base address and the report
 * values are read from the profile anew for every report, so changes apply to the next one. The
 * key-down and key-up addresses share one builder that differs only in action_type and resultCode.
 */
#include "app/housekeeping/usage_reports.h"

#include "app/text/service_addresses.h"
#include "app/text/url_encode.h"
#include "app/text/web_requests.h"

namespace parlomo {
namespace {

std::u16string Encoded(const std::u16string& value) { return UrlEncodeUtf8(value); }

std::u16string KeyReportUrl(std::u16string_view base, const ReportValues& values, std::u16string_view action,
                            int result_code) {
    std::u16string url(base);
    url += kKeyReportPath;
    // Only the values are encoded; the base, the path and the action are appended as given.
    url += u"?uuid=" + Encoded(values.appkey);
    url += u"&customerChannel=" + Encoded(values.channel);
    url += u"&action_type=";
    url += action;
    const std::string code = std::to_string(result_code);
    // std::to_string yields ASCII digits and possibly '-', so widening char by char is exact; for
    // example, -3 gives u"-3".
    url += u"&resultCode=" + std::u16string(code.begin(), code.end());
    url += u"&imei=" + Encoded(values.sn);
    url += u"&version=" + Encoded(values.version);
    return url;
}

}  // namespace

std::u16string DeviceReportUrl(std::u16string_view base, const ReportValues& values) {
    std::u16string url(base);
    url += kDeviceReportPath;
    url += u"?uuid=" + Encoded(values.appkey);
    url += u"&customerChannel=" + Encoded(values.channel);
    // The appkey fills uuid, sn and pushChannelId, while imei carries the SN.
    url += u"&sn=" + Encoded(values.appkey);
    url += u"&pushChannelId=" + Encoded(values.appkey);
    url += u"&imei=" + Encoded(values.sn);
    url += u"&version=" + Encoded(values.version);
    return url;
}

std::u16string KeyDownReportUrl(std::u16string_view base, const ReportValues& values) {
    // Key-down reports always carry resultCode 200.
    return KeyReportUrl(base, values, u"key_down", 200);
}

std::u16string KeyUpReportUrl(std::u16string_view base, const ReportValues& values, int result_code) {
    return KeyReportUrl(base, values, u"key_up", result_code);
}

UsageReports::UsageReports(const ProfileStore& profile, WebRequests& web, std::string settings_path,
                           std::string program_folder)
    : profile_(profile), web_(web), settings_path_(std::move(settings_path)),
      program_folder_(std::move(program_folder)) {}

void UsageReports::SendDeviceReport() { Send(DeviceReportUrl(Base(), Values())); }

void UsageReports::SendKeyDownReport() { Send(KeyDownReportUrl(Base(), Values())); }

void UsageReports::SendKeyUpReport(int result_code) { Send(KeyUpReportUrl(Base(), Values(), result_code)); }

void UsageReports::Send(const std::u16string& url) {
    web_.Post(url, [](bool, const std::string&) {});  // the answer is of no use
}

std::u16string UsageReports::Base() const { return ServiceBaseUrl(profile_, settings_path_, WebService::Reports); }

ReportValues UsageReports::Values() const { return ReadReportValues(profile_, settings_path_, program_folder_); }

}  // namespace parlomo
