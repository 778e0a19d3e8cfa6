#pragma once
// What the SDK's capability list says about the capability the recorder client is to use.
#include <string>
#include <vector>

namespace parlomo {

struct CapabilityInfo {
    int local = -1;  // 0 cloud, 1 local, -1 not in the list
    int kind = -1;   // 0 free talk, 1 grammar, -1 unknown or not in the list
};

// Looks `cap_key` up in `listed` without regard to ASCII case. A key the list does not hold
// stays unknown (-1, -1): the SDK is still tried with it.
CapabilityInfo CheckCapability(const std::string& cap_key, const std::vector<std::string>& listed);

// A grammar capability of the cloud: the recorder client does not serve it.
inline bool IsCloudGrammar(const CapabilityInfo& info) { return info.local == 0 && info.kind == 1; }

}  // namespace parlomo
