/*
 * Keeps each file's UTF-8 text in a map guarded by one mutex. Writes are checked, then the stored
 * text is parsed into an IniDocument, edited and serialized back; reads parse a copy of the text,
 * just as the real store edits real files.
 */
#include "platform/fakes/memory_profile_store.h"

#include <cerrno>

#include "platform/ini_document.h"

namespace parlomo {

std::optional<IniDocument> MemoryProfileStore::LoadDocument(const std::string& file) const {
    auto text = FileText(file);
    if (!text) return std::nullopt;
    return IniDocument::Parse(*text);
}

SysStatus MemoryProfileStore::Write(const std::string& file, std::u16string_view section,
                                    std::optional<std::u16string_view> key,
                                    std::optional<std::u16string_view> value) {
    // A write with bad names is refused before the lock is taken and before the write count rises,
    // so it is not counted.
    if (std::string why = IniDocument::ValidateWrite(section, key, value); !why.empty())
        return SysStatus::Failed(why, EINVAL);
    std::lock_guard lock(mutex_);
    ++write_count_;
    // A write that fails on purpose is still counted, and leaves the files untouched.
    if (writes_fail_) return SysStatus::Failed("write failed (test double)", ENOSPC);
    auto it = files_.find(file);
    if (it == files_.end()) {
        // Removing a key or a section from a missing file succeeds without creating the file.
        if (!key || !value) return SysStatus::Ok();
        it = files_.emplace(file, std::string()).first;
    }
    IniDocument doc = IniDocument::Parse(it->second);
    bool changed = doc.Apply(section, key, value);
    // An edit that changes nothing leaves the stored bytes exactly as they were.
    if (changed) it->second = doc.Serialize();
    return SysStatus::Ok();
}

std::optional<std::string> MemoryProfileStore::FileText(const std::string& file) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(file);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

void MemoryProfileStore::SetFileText(const std::string& file, std::string utf8_text) {
    std::lock_guard lock(mutex_);
    files_[file] = std::move(utf8_text);
}

void MemoryProfileStore::RemoveFile(const std::string& file) {
    std::lock_guard lock(mutex_);
    files_.erase(file);
}

void MemoryProfileStore::SetWritesFail(bool fail) {
    std::lock_guard lock(mutex_);
    writes_fail_ = fail;
}

int MemoryProfileStore::write_count() const {
    std::lock_guard lock(mutex_);
    return write_count_;
}

}  // namespace parlomo
