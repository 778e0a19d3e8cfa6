#pragma once
// An icon in the desktop's notification area (system tray), owned by a window that
// receives the mouse events on it as a callback message:
//   owner->HandleMessage({callback_message, wParam = id, lParam = WM_RBUTTONDOWN})
// for a right click (WM_LBUTTONDOWN for a left click, WM_LBUTTONDBLCLK for a double
// click, WM_MBUTTONDOWN for a middle click).
//
// Drawn with Qt's tray icon when a Qt GUI application exists. Where the desktop has no
// tray, or without any display, the icon keeps its state and does nothing visible; no call
// fails because of it. UI thread only. The owner must outlive the icon or be replaced.
#include <cstdint>
#include <memory>
#include <string>

class QSystemTrayIcon;

namespace ui {

class WindowImplBase;

class TrayIcon {
public:
    TrayIcon();
    ~TrayIcon();  // removes the icon
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    void SetOwner(WindowImplBase* owner, std::uint32_t id, std::uint32_t callback_message);

    // Shows the icon (an image file; a relative path is taken from the resource folder),
    // or changes it when already shown. The tool tip is cut to 127 UTF-16 units.
    void Show(const std::u16string& icon_path, const std::u16string& tool_tip);
    // The same, keeping the tool tip.
    void Show(const std::u16string& icon_path);
    void Hide();
    bool IsShown() const { return shown_; }
    const std::u16string& GetToolTip() const { return tool_tip_; }
    const std::u16string& GetIconPath() const { return icon_path_; }

    // A balloon message next to the icon, where the desktop supports them.
    void ShowBalloon(const std::u16string& title, const std::u16string& text, int timeout_ms = 10000);

    // Delivers a mouse event on the icon to the owner, as the desktop's clicks do.
    void DeliverMouseEvent(std::uint32_t mouse_message);

    static bool IsSystemTrayAvailable();
    // The Qt icon while shown with a GUI application, else null.
    QSystemTrayIcon* GetQtIcon() const { return qt_icon_.get(); }

private:
    void UpdateQtIcon();

    WindowImplBase* owner_ = nullptr;
    std::uint32_t id_ = 0;
    std::uint32_t callback_message_ = 0;
    bool shown_ = false;
    std::u16string icon_path_;
    std::u16string tool_tip_;
    std::unique_ptr<QSystemTrayIcon> qt_icon_;
};

inline constexpr std::size_t kTrayToolTipMax = 127;

}  // namespace ui
