#pragma once
// What every report to the maker carries about this installation, read afresh for each
// report: the installed version from "Update.ini" beside the program, the distribution
// channel, the device key (appkey) and the serial number from custom.ini. The installation
// provides them; the program never writes them. Missing ones are empty.
#include <string>

namespace parlomo {

class ProfileStore;

inline constexpr char kUpdateIniName[] = "Update.ini";

struct ReportValues {
    std::u16string version;  // "Update.ini" [MAINVER] mainver, at most 127 characters
    std::u16string channel;  // custom.ini [channel] channel, at most 259
    std::u16string appkey;   // custom.ini [appkey] appkey, at most 259
    std::u16string sn;       // custom.ini [SN] SN, at most 259
};

// `program_folder` ends with "/".
ReportValues ReadReportValues(const ProfileStore& profile, const std::string& settings_path,
                              const std::string& program_folder);

}  // namespace parlomo
