#include "app/recognition/sdk_recorder/capability_check.h"

#include <strings.h>

namespace parlomo {

CapabilityInfo CheckCapability(const std::string& cap_key, const std::vector<std::string>& listed) {
    CapabilityInfo info;
    for (const std::string& key : listed) {
        if (strcasecmp(key.c_str(), cap_key.c_str()) != 0) continue;
        // The words are looked for in the key as given: the list's spelling only decides
        // whether the capability exists.
        info.local = cap_key.find("cloud") != std::string::npos ? 0 : 1;
        if (cap_key.find("freetalk") != std::string::npos) {
            info.kind = 0;
        } else if (cap_key.find("grammar") != std::string::npos) {
            info.kind = 1;
        }
        break;
    }
    return info;
}

}  // namespace parlomo
