#pragma once
// A device identity that stays the same across runs on one machine without revealing the
// machine's own identifier.
#include <string>

namespace kwo_sys {

// 16 lower-case hex digits: a hash of /etc/machine-id, or, where that is missing, of an
// identity kept in `auth_path`/kwo_device_id (created on first use).
std::string StableDeviceId(const std::string& auth_path);

}  // namespace kwo_sys
