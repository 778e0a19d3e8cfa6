/*
 * Maps each web service to its key in the services section and reads its base URL through the
 * profile store, with a default given for the lookup.
 */
#include "app/text/service_addresses.h"

#include "platform/profile_store.h"

namespace parlomo {

std::u16string_view ServiceKey(WebService service) {
    switch (service) {
    case WebService::Translation: return u"translation";
    case WebService::Questions: return u"questions";
    case WebService::Search: return u"search";
    case WebService::Reports: return u"reports";
    case WebService::Update: return u"update";
    }
    return u"";
}

std::u16string ServiceBaseUrl(const ProfileStore& profile, const std::string& settings_path, WebService service) {
    std::u16string_view fallback = service == WebService::Search ? kPublicWebSearch : kLocalWebServices;
    std::u16string url = profile.GetString(settings_path, kServicesSection, ServiceKey(service), fallback);
    while (!url.empty() && url.back() == u'/') url.pop_back();
    return url;
}

}  // namespace parlomo
