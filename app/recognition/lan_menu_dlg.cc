/*
 * Lets the user pick the recognition language: InitWindow highlights the owner's current language,
 * a click on a language button passes its index to the owner and moves the highlight, and the
 * close button ends the dialog with IDOK.
 */
#include "app/recognition/lan_menu_dlg.h"

#include "app/recognition/language_owner.h"
#include "app/recognition/language_table.h"

namespace parlomo {

CLanMenuDlg::CLanMenuDlg(LanguageOwner& owner) : owner_(owner) {}

void CLanMenuDlg::InitWindow() {
    current_ = owner_.GetLanguage();
    // An index the table does not hold leaves nothing highlighted.
    if (current_ < 0 || current_ >= kLanguageCount) return;
    if (ui::CControlUI* button = FindControl(LanguageCode(current_))) Select(button);
}

void CLanMenuDlg::OnClick(ui::TNotifyUI& msg) {
    ui::CControlUI* clicked = msg.pSender;
    if (!clicked) return;
    if (clicked->GetName() == u"close") {
        Close(ui::IDOK);
        return;
    }
    std::int64_t tag = clicked->GetTag();
    // Only a language button names a language: a negative tag, or a control whose name is
    // not the code of its tag, is not one.
    if (tag < 0 || tag >= kLanguageCount || clicked == selected_) return;
    if (LanguageCode(static_cast<int>(tag)) != clicked->GetName()) return;
    previous_ = current_;
    current_ = static_cast<int>(tag);
    owner_.SetLanguage(current_);
    // The button highlighted before loses its colours and gets the plain image back; on the first
    // click there is none.
    if (selected_) {
        selected_->SetTextColor(0);
        selected_->SetBkColor(0);
        selected_->SetNormalImage(kUnselectedImage);
    }
    Select(clicked);
}

void CLanMenuDlg::Select(ui::CControlUI* button) {
    if (ui::CControlUI* chosen = FindControl(u"choiseLan")) chosen->SetText(button->GetText());
    selected_ = button;
    button->SetBkColor(kSelectedBkColor);
    button->SetTextColor(kSelectedTextColor);
    button->SetNormalImage(u"");
}

}  // namespace parlomo
