/*
 * Drives the selection in the translation window. The constructor takes the source index from the
 * caller, falling back to 0 outside the table, and reads the target from the settings. InitWindow
 * and each target press call Refresh, which clears the highlight of the previous source and target
 * buttons and then highlights the current ones. OnClick sets previous_target_ just before target_
 * changes, so Refresh knows which button to clear; previous_source_ stays equal to source_. A
 * press on "close" stores both indices unless they are equal.
 */
#include "app/text/translate_dlg.h"

#include "app/text/translation_language.h"
#include "platform/profile_store.h"
#include "platform/program_paths.h"
#include "platform/text_codec.h"
#include "ui/message_box.h"

#include <glog/logging.h>

namespace parlomo {
namespace {

constexpr std::uint32_t kSelectedBk = 0xFF0000FF;
constexpr std::uint32_t kSelectedText = 0xFFFFFFFF;
constexpr char16_t kUnselectedImage[] = u"res\\Translate\\Smallbtn.png";
// Only these three can be a source shown in the window.
constexpr const char16_t* kSourceButtons[] = {u"FirstEnglish", u"FirstChinese", u"FirstYue"};

// Only indices 0 to 2 have a source button; any other source highlights nothing but is still named
// on the first selector.
const char16_t* SourceButton(int index) {
    return index >= 0 && index < 3 ? kSourceButtons[index] : nullptr;
}

// An empty name for an index outside the table makes paint skip the button.
std::u16string TargetButton(int index) {
    const TranslationLanguage* language = TranslationLanguageAt(index);
    return language ? std::u16string(language->target_button) : std::u16string();
}

std::u16string Name(int index) {
    const TranslationLanguage* language = TranslationLanguageAt(index);
    return language ? std::u16string(language->name) : std::u16string();
}

}  // namespace

// A stored target outside the table is kept as it is; Refresh then highlights no target button and
// names it empty.
CTranslateDlg::CTranslateDlg(ProfileStore& profile, int source) : profile_(profile) {
    source_ = TranslationLanguageAt(source) ? source : 0;
    target_ = profile_.GetInt(SettingsPath(), u"translate", u"target", 0);
    // With equal previous and current indices, the first Refresh clears and then highlights the
    // same buttons.
    previous_source_ = source_;
    previous_target_ = target_;
}

void CTranslateDlg::InitWindow() { Refresh(); }

void CTranslateDlg::Refresh() {
    // Selected buttons get the colors and no image; unselected ones get zero colors and the
    // small-button image; a missing control is left alone.
    auto paint = [this](const std::u16string& name, bool selected) {
        ui::CControlUI* button = name.empty() ? nullptr : FindControl(name);
        if (!button) return;
        button->SetBkColor(selected ? kSelectedBk : 0);
        button->SetTextColor(selected ? kSelectedText : 0);
        button->SetNormalImage(selected ? u"" : kUnselectedImage);
    };
    // Clearing comes before highlighting, so a previous button that is also the current one ends
    // highlighted.
    const char16_t* previous_source = SourceButton(previous_source_);
    paint(previous_source ? previous_source : u"", false);
    paint(TargetButton(previous_target_), false);
    const char16_t* source = SourceButton(source_);
    paint(source ? source : u"", true);
    paint(TargetButton(target_), true);
    if (ui::CControlUI* first = FindControl(u"FirstBtn")) first->SetText(Name(source_));
    if (ui::CControlUI* second = FindControl(u"SecondBtn")) second->SetText(Name(target_));
}

// Shows one tab, hides the other and moves the arrow to the left edge under the matching selector.
void CTranslateDlg::ShowTab(bool source_tab) {
    if (ui::CControlUI* first = FindControl(u"FirstTab")) first->SetVisible(source_tab);
    if (ui::CControlUI* second = FindControl(u"SecondTab")) second->SetVisible(!source_tab);
    if (ui::CControlUI* arrow = FindControl(u"Arrow"))
        arrow->SetPos(ui::Rect{source_tab ? kSourceArrowLeft : kTargetArrowLeft, 0, 0, 0});
}

void CTranslateDlg::OnClick(ui::TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::u16string name = msg.pSender->GetName();
    if (name == u"FirstBtn") {
        ShowTab(true);
    } else if (name == u"SecondBtn") {
        ShowTab(false);
    } else if (int index = TranslationIndexOfTargetButton(name); index >= 0) {
        previous_target_ = target_;
        target_ = index;
        Refresh();
    } else if (name == u"close") {
        // Equal languages, such as English to English, are refused: the window hides while the
        // message box is up, shows again and stays open with nothing stored.
        if (source_ == target_) {
            ShowWindow(false, false);
            ui::MessageBox(this, kSameLanguageMessage, u"");
            ShowWindow(true, true);
            return;
        }
        const std::string settings = SettingsPath();
        // The target is written only if the source write succeeded; a failure is logged, and the
        // window still closes with IDOK.
        bool stored = profile_.Write(settings, u"translate", u"source", Utf8ToUtf16(std::to_string(source_))).ok &&
                      profile_.Write(settings, u"translate", u"target", Utf8ToUtf16(std::to_string(target_))).ok;
        if (!stored) LOG(ERROR) << "the translation languages could not be stored";
        Close(ui::IDOK);
    }
    // The source buttons change nothing: the source follows the recognition language.
}

}  // namespace parlomo
