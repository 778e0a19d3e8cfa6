#pragma once
// Files the stand-ins write for the user who runs them (logs, usage records, kept grammars):
// readable by that user only, whatever the umask, because they tell what the user did.
#include <cstdio>
#include <string>

namespace standin {

// Opens `path` for writing, appending when `append`, else emptied; created 0600. An existing
// file of ours that others may read is narrowed to 0600 first; one that is a link, or that
// belongs to another user, is refused (null, errno EPERM or ELOOP). Null with errno on any
// other failure. The caller closes the stream with fclose.
std::FILE* OpenPrivateFile(const std::string& path, bool append);

// Writes `bytes` as the whole of `path` through OpenPrivateFile; false with errno on failure.
bool WritePrivateFile(const std::string& path, const std::string& bytes);

}  // namespace standin
