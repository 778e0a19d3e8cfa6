#pragma once
// The custom command window: the user's command words and what each opens (a folder, a
// file or program, a website), kept in custom.ini sections "Folder", "file" and "website".
// Adding a word that a section already holds replaces its target. A word the settings
// file cannot hold (one starting with "[" or ";") is refused with a message, and so is
// any command the file could not take.
#include <string>

#include "ui/window_impl_base.h"

namespace parlomo {

class ProfileStore;

inline constexpr char16_t kKindSelectedImage[] = u"res\\common\\OpenFileButtonGrey.png";
inline constexpr char16_t kKindImage[] = u"res\\common\\OpenFileButton.png";
inline constexpr char16_t kCommandWordRefusedMessage[] = u"A command word cannot start with \"[\" or \";\"";
inline constexpr char16_t kCommandNotStoredMessage[] = u"The command could not be stored";

class CCustomDlg : public ui::WindowImplBase {
public:
    explicit CCustomDlg(ProfileStore& profile) : profile_(profile) {}

    std::u16string GetWindowClassName() const override { return u"Custom"; }
    std::u16string GetSkinFolder() override { return u"res"; }
    std::u16string GetSkinFile() override { return u"res/Custom.xml"; }
    void InitWindow() override;
    void OnClick(ui::TNotifyUI& msg) override;

    // 0 Folder, 1 file, 2 website.
    int kind() const { return kind_; }
    int row_count() const { return row_count_; }

private:
    void Refresh();
    void SelectKind(int kind);
    void Add();
    void DeleteSelected();
    void Scan();
    void SetEditText(const char16_t* name, const std::u16string& text);
    std::u16string EditText(const char16_t* name) const;

    ProfileStore& profile_;
    int kind_ = 0;
    int row_count_ = 0;
};

}  // namespace parlomo
