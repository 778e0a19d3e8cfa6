/*
 * Works out a call's effective configuration: the session's stored start map, overlaid by the
 * call's keys except those StripPerCallKeys removes.
 */
#include "sdk/asr/session_interface.h"

namespace kwo {

void SessionInterface::StripPerCallKeys(ConfigMap& map) const {
    map.erase("capkey");
    map.erase("appkey");
}

void SessionInterface::Merge(const ConfigMap& call_map, ConfigMap* merged) const {
    ConfigMap call = call_map;
    StripPerCallKeys(call);
    *merged = map_;
    for (auto& [key, value] : call) (*merged)[key] = value;
}

}  // namespace kwo
