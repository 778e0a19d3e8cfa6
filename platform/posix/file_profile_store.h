#pragma once
// The profile store over real files: each call reads the file afresh (another program,
// or another part of this one, may have changed it), and each write replaces it
// atomically.
#include "platform/ini_profile_store.h"

namespace parlomo {

class FileProfileStore : public IniProfileStore {
public:
    SysStatus Write(const std::string& file, std::u16string_view section,
                    std::optional<std::u16string_view> key,
                    std::optional<std::u16string_view> value) override;

protected:
    std::optional<IniDocument> LoadDocument(const std::string& file) const override;
};

}  // namespace parlomo
