/*
 * Formats start-up log lines from the platform's system version query.
 */
#include "app/shell/system_info.h"

#include "platform/system_version.h"

namespace parlomo {

std::string SystemVersionLine() {
    SystemVersion version = QuerySystemVersion();
    return std::string("系统版本为 ") + version.name + " i = " + std::to_string(version.major) + " j=" +
           std::to_string(version.minor);
}

// Queries afresh on each call; only the wide flag matters.
std::string WordSizeLine() { return QuerySystemVersion().wide ? "64位" : "32位"; }

}  // namespace parlomo
