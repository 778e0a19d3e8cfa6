#include "outside/web_services/site_table.h"

#include <cctype>

namespace web {
namespace {

// Every key must already be in the form Key produces, or no input can ever match it.
struct Site {
    std::string_view key;  // lower case, no spaces, no "www.", no top-level domain
    std::string_view address;
};

constexpr Site kSites[] = {
    {"google", "https://www.google.com"},
    {"谷歌", "https://www.google.com"},
    {"gmail", "https://mail.google.com"},
    {"googlemaps", "https://maps.google.com"},
    {"maps", "https://maps.google.com"},
    {"youtube", "https://www.youtube.com"},
    {"wikipedia", "https://www.wikipedia.org"},
    {"维基百科", "https://www.wikipedia.org"},
    {"github", "https://github.com"},
    {"stackoverflow", "https://stackoverflow.com"},
    {"amazon", "https://www.amazon.com"},
    {"ebay", "https://www.ebay.com"},
    {"facebook", "https://www.facebook.com"},
    {"twitter", "https://twitter.com"},
    {"instagram", "https://www.instagram.com"},
    {"linkedin", "https://www.linkedin.com"},
    {"reddit", "https://www.reddit.com"},
    {"netflix", "https://www.netflix.com"},
    {"bing", "https://www.bing.com"},
    {"yahoo", "https://www.yahoo.com"},
    {"duckduckgo", "https://duckduckgo.com"},
    {"debian", "https://www.debian.org"},
    {"bbc", "https://www.bbc.com"},
    {"weather", "https://weather.com"},
};

std::string Key(std::string_view name) {
    std::string key;
    for (char c : name) {
        if (c == ' ' || c == '\t') continue;
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (key.rfind("www.", 0) == 0) key.erase(0, 4);
    for (std::string_view domain : {".com", ".org", ".net"}) {
        // The length test keeps at least one character, so ".com" on its own stays ".com" and
        // matches nothing. The break means only one suffix is removed: "a.com.org" becomes
        // "a.com".
        if (key.size() > domain.size() && key.compare(key.size() - domain.size(), domain.size(), domain) == 0) {
            key.erase(key.size() - domain.size());
            break;
        }
    }
    return key;
}

}  // namespace

std::optional<std::string> SiteAddress(std::string_view name) {
    const std::string key = Key(name);
    for (const Site& site : kSites)
        if (site.key == key) return std::string(site.address);
    // Empty or blank names end here, since no key in the table is empty.
    return std::nullopt;
}

}  // namespace web
