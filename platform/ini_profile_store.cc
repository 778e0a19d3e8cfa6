/*
 * Answers profile reads by loading the file's document through LoadDocument on every call, then
 * falling back to the caller's default when the document or the key is absent. A subclass supplies
 * only the loading.
 */
#include "platform/ini_profile_store.h"

#include "platform/profile_int.h"

namespace parlomo {

std::u16string IniProfileStore::GetString(const std::string& file, std::u16string_view section,
                                          std::u16string_view key,
                                          std::u16string_view default_value) const {
    auto doc = LoadDocument(file);
    if (!doc) return std::u16string(default_value);
    auto value = doc->Find(section, key);
    return value ? *value : std::u16string(default_value);
}

int IniProfileStore::GetInt(const std::string& file, std::u16string_view section, std::u16string_view key,
                            int default_value) const {
    auto doc = LoadDocument(file);
    if (!doc) return default_value;
    auto value = doc->Find(section, key);
    // An empty value counts as absent, so "key=" yields the default rather than whatever
    // ParseProfileInt makes of empty text.
    if (!value || value->empty()) return default_value;
    return ParseProfileInt(*value);
}

std::vector<std::u16string> IniProfileStore::GetSection(const std::string& file,
                                                        std::u16string_view section) const {
    auto doc = LoadDocument(file);
    return doc ? doc->Section(section) : std::vector<std::u16string>{};
}

}  // namespace parlomo
