#pragma once
// The dialog of the first start after installation, shown by start-up instead of the main
// window: "NowOpen" creates the main window and, unless the user switched it off with
// "autoRestart", makes the program start at log-on. The choice starts on.
//
// Leaving it any other way (its "close" button, or the desktop closing it) ends the
// program normally: before "NowOpen" the program has no main window, tray icon or voice
// keys, so a program left running would be invisible and unreachable, and would hold the
// single-instance lock so that the next start only says it is already running.
#include <functional>
#include <memory>
#include <string>

#include "ui/window_impl_base.h"

namespace parlomo {

class DesktopCloseWatch;

// The "autoRestart" texts: the image shows whether the program will start at log-on.
inline constexpr char16_t kAutoStartChoiceOnText[] = u"<i res\\FirstBoot\\in.png> 开机自动启动";
inline constexpr char16_t kAutoStartChoiceOffText[] = u"<i res\\FirstBoot\\out.png> 开机自动启动";

class CFirstBootDlg : public ui::WindowImplBase {
public:
    // `show_main_window` is the application's ShowMainWindow: true when the main window now
    // exists (when it cannot be created the application reports it and ends itself).
    // `end_program` ends the program the ordinary way (its event loop returns, exit code 0).
    CFirstBootDlg(std::function<bool()> show_main_window, std::function<void()> end_program);
    ~CFirstBootDlg() override;

    std::u16string GetWindowClassName() const override { return u"FirstBoot"; }
    std::u16string GetSkinFolder() override { return u"res"; }
    std::u16string GetSkinFile() override { return u"res/FirstBoot.xml"; }
    void InitWindow() override;
    void OnClick(ui::TNotifyUI& msg) override;

    // 1: start at log-on when "NowOpen" is clicked; 0: not.
    int GetAutoStartChoice() const { return auto_start_choice_; }

private:
    void OpenNow();
    // The dialog was left without "NowOpen".
    void Dismiss();

    std::function<bool()> show_main_window_;
    std::function<void()> end_program_;
    int auto_start_choice_ = 1;
    // Set once "NowOpen" or a dismissal has been acted on: each happens once.
    bool answered_ = false;
    std::unique_ptr<DesktopCloseWatch> close_watch_;
};

}  // namespace parlomo
