#include "app/startup/auto_restart.h"

#include "platform/auto_start_entry.h"
#include "platform/program_paths.h"
#include "ui/message_box.h"

#include <glog/logging.h>

namespace parlomo {
namespace {

// What the session's settings show for the entry.
constexpr char kAutoStartDisplayName[] = "Parlomo";

}  // namespace

CAutoRestart::CAutoRestart() : entry_(MakeAutoStartEntry(kAutoStartEntryName, kAutoStartDisplayName)) {}

CAutoRestart::~CAutoRestart() = default;

bool CAutoRestart::RegisterAutoStart() {
    // The running executable itself, not the folder it was told to use: that is what the
    // session must start.
    const std::string program = ProgramPath();
    if (program.empty()) {
        LOG(ERROR) << "auto-start not registered: the program's own path is unknown";
        return false;
    }
    return entry_->Register(program, {kAutoStartArgument});
}

bool CAutoRestart::RemoveAutoStart() { return entry_->Remove(); }

bool CAutoRestart::IsAutoStartRegistered() const { return entry_->IsRegistered(); }

void CAutoRestart::InitWindow() {
    ok_btn_ = FindControl(u"Ok_btn");
    cancel_btn_ = FindControl(u"cancel_btn");
    Offer(IsAutoStartRegistered());
}

void CAutoRestart::Offer(bool registered) {
    if (ok_btn_) ok_btn_->SetEnabled(!registered);
    if (cancel_btn_) cancel_btn_->SetEnabled(registered);
}

void CAutoRestart::OnClick(ui::TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::u16string name = msg.pSender->GetName();
    // A failed change leaves the window as it is: the user may try again or close it.
    if (name == u"Ok_btn") {
        if (!RegisterAutoStart()) return;
        Offer(true);
        ShowWindow(false, false);
        ui::MessageBox(this, kAutoStartSetMessage, u"");
        Close(1);
    } else if (name == u"cancel_btn") {
        if (!RemoveAutoStart()) return;
        Offer(false);
        Close(1);
    } else if (name == u"close") {
        Close(1);
    }
}

}  // namespace parlomo
