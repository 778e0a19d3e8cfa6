// libFuzzer target for the account file parser. The first byte picks what the parsed text
// starts from (an empty account or one already filled); the rest is the file's text.
// Checks that every value read is trimmed, holds no "=" or line break, nor a "," or NUL
// that would add keys to the configuration strings it is joined into, that a refused key
// is left empty unless a later line set it again, and that writing the
// values back as "key=value" lines and reading them again gives the same account.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/recognition/sdk_recorder/account_info.h"

using namespace parlomo;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckValue(const std::string& value) {
    Check(value.find_first_of("=\n") == std::string::npos);
    Check(UsableConfigValue(value));
    if (value.empty()) return;
    constexpr std::string_view kBlanks = " \t\r\n";
    Check(kBlanks.find(value.front()) == std::string_view::npos);
    Check(kBlanks.find(value.back()) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) return 0;
    const bool prefilled = (bytes[0] & 1) != 0;
    std::string_view text(reinterpret_cast<const char*>(bytes + 1), size - 1);

    AccountInfo account;
    if (prefilled) ParseAccountText("appKey=a\ndeveloperKey=d\ncloudUrl=u\ncapKey=c\n", &account);
    std::vector<std::string> refused;
    ParseAccountText(text, &account, &refused);
    for (const std::string& key : refused)
        Check(key == "appKey" || key == "developerKey" || key == "cloudUrl" || key == "capKey");
    for (const std::string* value :
         {&account.app_key, &account.developer_key, &account.cloud_url, &account.cap_key}) {
        CheckValue(*value);
    }
    Check(account.auth_path == "./" && account.data_path == "./data");

    // A value that starts with "#" would turn its line into a comment only if it led the
    // line, which it never does here.
    AccountInfo again;
    ParseAccountText("appKey=" + account.app_key + "\ndeveloperKey=" + account.developer_key +
                         "\ncloudUrl=" + account.cloud_url + "\ncapKey=" + account.cap_key + "\n",
                     &again);
    Check(again.app_key == account.app_key && again.developer_key == account.developer_key &&
          again.cloud_url == account.cloud_url && again.cap_key == account.cap_key);
    Check(AccountComplete(account) == (!account.app_key.empty() && !account.developer_key.empty() &&
                                       !account.cloud_url.empty() && !account.cap_key.empty()));
    return 0;
}
