#pragma once
// The accounts the service accepts, read from a file rather than the command line, where
// every user of the machine could read the developer keys (ps, /proc/PID/cmdline).
//
// The file holds one account a line, "APPKEY:DEVELOPERKEY" (the developer key may contain
// ':'); blank lines and lines starting with '#' are skipped, spaces around a line ignored.
// It must be a regular file of the user the service runs as, readable and writable by that
// user only (mode 0600 or 0400): a key others can read is a key others can sign with.
#include <filesystem>
#include <string>

#include "outside/cloud_service/request_auth.h"

namespace cloud {

// Reads `path` into `*accounts` (replacing what was there). False with the cause in `error`,
// naming the file and the line, for a file that cannot be read, is not private, or has a
// line that is not an account; `*accounts` is then untouched.
bool ReadAccountsFile(const std::filesystem::path& path, Accounts* accounts, std::string* error);

// The accounts of `text`, the file's content; false with the cause (and the line number) in
// `error` for a line that is not an account or an app key given twice.
bool ParseAccounts(std::string_view text, Accounts* accounts, std::string* error);

}  // namespace cloud
