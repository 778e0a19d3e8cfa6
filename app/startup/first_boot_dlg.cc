#include "app/startup/first_boot_dlg.h"

#include "app/startup/auto_restart.h"
#include "app/startup/desktop_close_watch.h"

#include <glog/logging.h>

namespace parlomo {

CFirstBootDlg::CFirstBootDlg(std::function<bool()> show_main_window, std::function<void()> end_program)
    : show_main_window_(std::move(show_main_window)), end_program_(std::move(end_program)) {}

CFirstBootDlg::~CFirstBootDlg() = default;

void CFirstBootDlg::InitWindow() {
    close_watch_ = std::make_unique<DesktopCloseWatch>(*this, [this] { Dismiss(); });
}

void CFirstBootDlg::OnClick(ui::TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::u16string name = msg.pSender->GetName();
    if (name == u"NowOpen") {
        OpenNow();
    } else if (name == u"autoRestart") {
        auto_start_choice_ = auto_start_choice_ == 1 ? 0 : 1;
        msg.pSender->SetText(auto_start_choice_ == 1 ? kAutoStartChoiceOnText : kAutoStartChoiceOffText);
    } else if (name == u"close") {
        Dismiss();
    }
}

void CFirstBootDlg::OpenNow() {
    if (answered_) return;
    answered_ = true;
    // A program that cannot open its main window must not be started at every log-on.
    if (show_main_window_() && auto_start_choice_ == 1) {
        // Nothing to tell the user if it fails: the menu shows the state and offers it again.
        CAutoRestart auto_start;
        auto_start.RegisterAutoStart();
    }
    Close(1);
}

void CFirstBootDlg::Dismiss() {
    if (answered_) return;
    answered_ = true;
    LOG(INFO) << "first-run dialog closed without starting: the program ends";
    Close(ui::IDCANCEL);
    end_program_();
}

}  // namespace parlomo
