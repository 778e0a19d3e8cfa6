/*
 * Reads the installation's account file into AccountInfo. ParseAccountText cuts the text at LF,
 * and TakeLine trims each line, splits out key and value, and stores values for known keys,
 * refusing any that UsableConfigValue rejects. ReadAccountFile reads the whole file, parses it,
 * names the refused keys, and then checks that the four file fields are filled.
 */
#include "app/recognition/sdk_recorder/account_info.h"

#include <strings.h>

#include <fstream>
#include <sstream>

namespace parlomo {

namespace {

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(kBlanks);
    // "  appKey = x \r" gives "appKey = x"; a line of blanks only gives an empty view.
    return text.substr(first, last - first + 1);
}

bool SameKey(std::string_view key, const char* name) {
    // strcasecmp needs a NUL-terminated string, which a string_view does not promise.
    std::string owned(key);
    return strcasecmp(owned.c_str(), name) == 0;
}

void TakeLine(std::string_view line, AccountInfo* account, std::vector<std::string>* refused) {
    line = Trim(line);
    if (line.empty() || line.front() == '#') return;
    size_t cut = line.find('=');
    // Without "=", cut is npos, so the whole line is the key and the value stays empty.
    std::string_view key = Trim(line.substr(0, cut));
    std::string_view value;
    if (cut != std::string_view::npos) {
        std::string_view rest = line.substr(cut + 1);
        // "cloudUrl = a=b" gives the value "a"; anything after the second "=" is dropped.
        value = Trim(rest.substr(0, rest.find('=')));
    }
    struct Field {
        const char* key;
        std::string* value;
    };
    const Field fields[] = {{"appKey", &account->app_key},
                            {"developerKey", &account->developer_key},
                            {"cloudUrl", &account->cloud_url},
                            {"capKey", &account->cap_key}};
    for (const Field& field : fields) {
        // The first matching field takes the line; a key matching none falls through and is
        // ignored.
        if (!SameKey(key, field.key)) continue;
        if (UsableConfigValue(value)) {
            *field.value = value;
        } else {
            // Clearing also drops an earlier accepted value for the same key, so a refused later
            // line leaves the field empty.
            field.value->clear();
            if (refused) refused->push_back(field.key);
        }
        return;
    }
}

}  // namespace

bool UsableConfigValue(std::string_view value) {
    // The explicit length 2 keeps the NUL in the set, which a plain literal would end before.
    // "a,b" is refused; "abc" is usable.
    return value.find_first_of(std::string_view(",\0", 2)) == std::string_view::npos;
}

void ParseAccountText(std::string_view text, AccountInfo* account, std::vector<std::string>* refused) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        TakeLine(text.substr(0, end), account, refused);
        // A last line without LF is taken and the loop ends; a trailing LF leaves empty text,
        // which also ends it.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

bool AccountComplete(const AccountInfo& account) {
    return !account.app_key.empty() && !account.developer_key.empty() &&
           !account.cloud_url.empty() && !account.cap_key.empty();
}

bool ReadAccountFile(const std::string& path, AccountInfo* account, std::ostream& console,
                     std::vector<std::string>* refused_keys) {
    // Binary mode keeps CR bytes, which Trim removes from each line.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        console << "get account info failed \n\t may be the file " << path << " not exist!\n";
        console.flush();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> refused;
    ParseAccountText(text.str(), account, &refused);
    // The caller's vector is replaced, not appended to.
    if (refused_keys) *refused_keys = refused;
    for (const std::string& key : refused)
        console << "account info: the value of " << key
                << " holds a \",\" or a NUL, which would add settings of its own; it is refused\n";
    // A refused value leaves its field empty, so this check fails for it too.
    if (!AccountComplete(*account)) {
        console << "get account info failed \n\t                account info(" << account->app_key
                << "," << account->developer_key << "," << account->cloud_url << ","
                << account->cap_key
                << ") \n\t                some record info may be missed,               please "
                   "check the file "
                << path << "!\n";
        console.flush();
        return false;
    }
    return true;
}

}  // namespace parlomo
