#pragma once
// The program's icon in the desktop's notification area. Mouse events on it reach the
// owner window as its callback message (see ui::TrayIcon). Balloon tips are not used.
#include <cstdint>
#include <string>

#include "ui/tray_icon.h"
#include "ui/window_message.h"

namespace parlomo {

inline constexpr std::uint32_t kTrayCallbackMessage = ui::WM_USER + 100;  // 1124
inline constexpr char16_t kTrayToolTip[] = u"Quillo";
inline constexpr char16_t kTrayIconImage[] = u"res/logo.png";

class CSystemTrayIcon {
public:
    CSystemTrayIcon() = default;
    ~CSystemTrayIcon() { HideTrayIcon(); }
    CSystemTrayIcon(const CSystemTrayIcon&) = delete;
    CSystemTrayIcon& operator=(const CSystemTrayIcon&) = delete;

    // Every operation reports true: the desktop's answer is not checked.
    bool InitTrayIcon(ui::WindowImplBase* owner, std::uint32_t id, std::uint32_t callback_message);
    bool ShowTrayIcon(const std::u16string& icon);
    bool ShowTrayIcon(const std::u16string& icon, const std::u16string& tip);
    bool HideTrayIcon();
    bool ShowBalloonTip(const std::u16string&, const std::u16string&) { return true; }
    bool ShowBalloonTip(const std::u16string&, const std::u16string&, std::uint32_t, std::uint32_t) { return true; }

    const ui::TrayIcon& icon() const { return icon_; }
    ui::TrayIcon& icon() { return icon_; }

private:
    ui::TrayIcon icon_;
};

}  // namespace parlomo
