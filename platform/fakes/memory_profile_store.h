#pragma once
// A profile store that keeps its files in memory, with the same rules as the real one
// (it edits the same IniDocument), for tests of code that reads and writes settings.
// Tests can seed a file's text, read it back, and make writes fail.
#include <map>
#include <mutex>

#include "platform/ini_profile_store.h"

namespace parlomo {

class MemoryProfileStore : public IniProfileStore {
public:
    SysStatus Write(const std::string& file, std::u16string_view section,
                    std::optional<std::u16string_view> key,
                    std::optional<std::u16string_view> value) override;

    // The file's UTF-8 text; std::nullopt when it does not exist.
    std::optional<std::string> FileText(const std::string& file) const;
    void SetFileText(const std::string& file, std::string utf8_text);
    void RemoveFile(const std::string& file);
    // While set, every write fails (as a full disk would) and changes nothing.
    void SetWritesFail(bool fail);
    int write_count() const;

protected:
    std::optional<IniDocument> LoadDocument(const std::string& file) const override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    bool writes_fail_ = false;
    int write_count_ = 0;
};

}  // namespace parlomo
