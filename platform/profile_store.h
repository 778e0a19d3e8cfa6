#pragma once
// INI settings files ("profiles") with the semantics the program was designed around:
//
//   [section]
//   key=value
//
// - Section and key names compare without regard to case (ASCII and Latin-1 letters) and
//   without surrounding blanks. The first matching section and the first matching key in
//   it win, as they always did.
// - Values are read with surrounding blanks removed, and one pair of matching quotes
//   ("..." or '...') around the whole value removed.
// - Lines starting with ';' are comments; lines the reader does not understand are
//   kept. A rewrite changes only the lines it has to: comments, blank lines, unknown lines,
//   the order of entries, the line endings (LF or CRLF) and a UTF-8 byte order mark stay.
// - The file is UTF-8; text in this API is UTF-16. Bytes that are not valid UTF-8 read as
//   U+FFFD but are written back untouched when their line is not the one changed.
// - A write replaces the whole file atomically (temporary file in the same folder, fsync,
//   rename): a crash or a full disk leaves the old file as it was, never half of it.
//
// Integer reads (`GetInt`) follow the old parser: a missing key or an empty value gives
// the default; otherwise leading blanks, an optional sign and the decimal digits that
// follow are read and the rest ignored ("12abc" is 12, "abc" is 0, " -7" is -7). The value
// wraps modulo 2^32 into a 32-bit signed integer, as it did.
//
// Every call takes the path of the file, like the functions it replaces, so one store
// serves custom.ini and the downloaded Update.ini alike. Implementations are safe to call
// from several threads; writes to one file from one process are serialized.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys_status.h"

namespace parlomo {

class ProfileStore {
public:
    virtual ~ProfileStore() = default;

    // The value of `key` in `section`, or `default_value` when the file, the section or
    // the key is missing (an unreadable file is logged and read as missing).
    virtual std::u16string GetString(const std::string& file, std::u16string_view section,
                                     std::u16string_view key,
                                     std::u16string_view default_value) const = 0;

    // See above for the parsing rules.
    virtual int GetInt(const std::string& file, std::u16string_view section,
                       std::u16string_view key, int default_value) const = 0;

    // Every entry of the section as "key=value", in file order (key and value trimmed of
    // blanks, quotes kept). Comments, blank lines and lines without '=' are not entries.
    // Empty when the file or the section is missing.
    virtual std::vector<std::u16string> GetSection(const std::string& file,
                                                   std::u16string_view section) const = 0;

    // Writes `key`=`value` into `section`, creating the file and the section as needed;
    // an existing key keeps its place and its spelling. `value` std::nullopt deletes the
    // key; `key` std::nullopt deletes the whole section (header, entries and the comments
    // inside it). Deleting what does not exist succeeds and leaves the file alone.
    // A key may hold '=': it is written as it is, and read back split at the first '='.
    // Fails, changing nothing, when a name or the value holds a line break or a NUL (they
    // would let one setting plant others), when the section name is empty or holds ']',
    // when the key is empty or starts with '[' or ';' (it would read back as a section
    // header or a comment), or when the file cannot be read or written. A failure is also
    // logged, because many callers do not check.
    virtual SysStatus Write(const std::string& file, std::u16string_view section,
                            std::optional<std::u16string_view> key,
                            std::optional<std::u16string_view> value) = 0;
};

// The store over real files (FileProfileStore on this system).
std::unique_ptr<ProfileStore> MakeProfileStore();

}  // namespace parlomo
