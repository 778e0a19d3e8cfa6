#pragma once
// What the language menu needs of the window that owns the current language.

namespace parlomo {

class LanguageOwner {
public:
    virtual ~LanguageOwner() = default;
    virtual int GetLanguage() const = 0;
    // Makes `index` the current language: stored, announced to the speech service and
    // written to the settings file. Setting the current language again does nothing.
    virtual void SetLanguage(int index) = 0;
};

}  // namespace parlomo
