/*
 * Reads the four report values from the two ini files through ProfileStore. A missing key yields
 * an empty string, and each value is cut to a fixed maximum length.
 */
#include "app/housekeeping/report_values.h"

#include "platform/profile_store.h"

namespace parlomo {
namespace {

constexpr size_t kVersionMax = 127;
constexpr size_t kSettingMax = 259;

std::u16string Read(const ProfileStore& profile, const std::string& file, std::u16string_view section,
                    std::u16string_view key, size_t max) {
    std::u16string value = profile.GetString(file, section, key, u"");
    // The limit counts UTF-16 code units: a 300-unit setting keeps its first 259 units.
    if (value.size() > max) value.resize(max);
    return value;
}

}  // namespace

ReportValues ReadReportValues(const ProfileStore& profile, const std::string& settings_path,
                              const std::string& program_folder) {
    ReportValues values;
    values.version = Read(profile, program_folder + kUpdateIniName, u"MAINVER", u"mainver", kVersionMax);
    values.channel = Read(profile, settings_path, u"channel", u"channel", kSettingMax);
    values.appkey = Read(profile, settings_path, u"appkey", u"appkey", kSettingMax);
    values.sn = Read(profile, settings_path, u"SN", u"SN", kSettingMax);
    return values;
}

}  // namespace parlomo
