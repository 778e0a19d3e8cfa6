#pragma once
// The installation's SDK account: the keys and cloud address the SDK recorder client hands
// to kwo_init, read from a small "key = value" text file that the installation provides
// (the program ships none).
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace parlomo {

// Where the account file lies, relative to the working folder.
inline constexpr char kAccountFilePath[] = "./testdata/AccountInfo.txt";

struct AccountInfo {
    std::string app_key;
    std::string developer_key;
    std::string cloud_url;
    std::string auth_path = "./";
    std::string log_file_path = "./";
    std::string cap_key;  // from the file, then replaced by the capability chosen at start-up
    std::string data_path = "./data";
    std::string test_data_path = "./testdata";
};

// Reads the file's entries into `account`: every line is trimmed of spaces, tabs, CR and LF;
// empty lines and lines starting with "#" are skipped; the rest is split at every "=", the
// first piece (trimmed) is the key and the second (trimmed) the value, so a value ends at
// its own first "=" and a line without "=" gives an empty value. Keys are compared without
// regard to ASCII case; unknown keys are ignored; a later line wins over an earlier one.
// The fixed fields are left as they are.
// The values are joined into the SDK's configuration strings ("appKey=...,cloudUrl=..."),
// whose parser splits at every "," with no escape, and which end at a NUL: a value holding
// either would add keys of its own choosing. Such a value is refused: its field is left
// empty (so the account is incomplete) and its key's name is added to `refused`, if given.
void ParseAccountText(std::string_view text, AccountInfo* account, std::vector<std::string>* refused = nullptr);

// Whether `value` stays one value when joined into a configuration string.
bool UsableConfigValue(std::string_view value);

// True when the four values that come from the file are all non-empty.
bool AccountComplete(const AccountInfo& account);

// Reads `path` into `account`. False, with one of the two messages the installer knows
// written to `console`, when the file cannot be opened or a value is missing; a refused
// value is named on its own line before the second of them, and in `refused_keys`.
bool ReadAccountFile(const std::string& path, AccountInfo* account, std::ostream& console,
                     std::vector<std::string>* refused_keys = nullptr);

}  // namespace parlomo
