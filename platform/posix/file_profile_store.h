#pragma once
// The profile store over real files: each call reads the file afresh (another program,
// or another part of this one, may have changed it), and each write replaces it
// atomically.
#include "platform/profile_store.h"

namespace parlomo {

class FileProfileStore : public ProfileStore {
public:
    std::u16string GetString(const std::string& file, std::u16string_view section,
                             std::u16string_view key,
                             std::u16string_view default_value) const override;
    int GetInt(const std::string& file, std::u16string_view section, std::u16string_view key,
               int default_value) const override;
    std::vector<std::u16string> GetSection(const std::string& file,
                                           std::u16string_view section) const override;
    SysStatus Write(const std::string& file, std::u16string_view section,
                    std::optional<std::u16string_view> key,
                    std::optional<std::u16string_view> value) override;
};

}  // namespace parlomo
