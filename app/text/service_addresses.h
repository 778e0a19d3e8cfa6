#pragma once
// Where the program finds its web services: custom.ini, section "services", one base URL
// each (scheme, host and port, no trailing "/"). Missing keys give the local web services
// that runj.sh starts beside the speech service; the web search defaults to the public
// search page.
//
//   [services]
//   translation=http://127.0.0.1:2226
//   questions=http://127.0.0.1:2226
//   search=https://www.google.com
//   reports=http://127.0.0.1:2226
//   update=http://127.0.0.1:2226
#include <string>
#include <string_view>

namespace parlomo {

class ProfileStore;

enum class WebService { Translation, Questions, Search, Reports, Update };

inline constexpr char16_t kServicesSection[] = u"services";
inline constexpr char16_t kLocalWebServices[] = u"http://127.0.0.1:2226";
inline constexpr char16_t kPublicWebSearch[] = u"https://www.google.com";

// The key of `service` in [services].
std::u16string_view ServiceKey(WebService service);
// Its base URL, read afresh (a trailing "/" is dropped).
std::u16string ServiceBaseUrl(const ProfileStore& profile, const std::string& settings_path, WebService service);

}  // namespace parlomo
