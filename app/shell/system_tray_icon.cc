/*
 * Passes each tray operation straight to ui::TrayIcon and reports true regardless.
 */
#include "app/shell/system_tray_icon.h"

namespace parlomo {

bool CSystemTrayIcon::InitTrayIcon(ui::WindowImplBase* owner, std::uint32_t id, std::uint32_t callback_message) {
    icon_.SetOwner(owner, id, callback_message);
    return true;
}

bool CSystemTrayIcon::ShowTrayIcon(const std::u16string& icon) {
    icon_.Show(icon);
    return true;
}

bool CSystemTrayIcon::ShowTrayIcon(const std::u16string& icon, const std::u16string& tip) {
    icon_.Show(icon, tip);
    return true;
}

// The shown check makes a second call, such as the destructor's after an explicit hide, do
// nothing.
bool CSystemTrayIcon::HideTrayIcon() {
    if (icon_.IsShown()) icon_.Hide();
    return true;
}

}  // namespace parlomo
