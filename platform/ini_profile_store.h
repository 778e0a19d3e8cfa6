#pragma once
// The reading half of a profile store, the same for every place the files live: a store
// says how to load a file's document, and the profile rules (defaults, integer parsing,
// whole sections) are applied here once.
#include "platform/ini_document.h"
#include "platform/profile_store.h"

namespace parlomo {

class IniProfileStore : public ProfileStore {
public:
    std::u16string GetString(const std::string& file, std::u16string_view section,
                             std::u16string_view key,
                             std::u16string_view default_value) const override;
    int GetInt(const std::string& file, std::u16string_view section, std::u16string_view key,
               int default_value) const override;
    std::vector<std::u16string> GetSection(const std::string& file,
                                           std::u16string_view section) const override;

protected:
    // The file's document; std::nullopt when it is missing (or cannot be read, which the
    // store logs).
    virtual std::optional<IniDocument> LoadDocument(const std::string& file) const = 0;
};

}  // namespace parlomo
