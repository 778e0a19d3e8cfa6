#pragma once
// The start-up log lines that say what system the program runs on.
#include <string>

namespace parlomo {

// "系统版本为 " followed by the system's name, " i = " major, " j=" minor (for example
// "系统版本为 Linux i = 6 j=1").
std::string SystemVersionLine();
// "64位" on a 64-bit system, else "32位".
std::string WordSizeLine();

}  // namespace parlomo
