#pragma once
// The base of every window of the program: a layout file builds its controls, the controls'
// notifications arrive in Notify (and through its map in OnClick and bound handlers),
// window messages (timers, focus loss, tray callbacks) in HandleMessage.
//
//   class CPopWnd : public ui::WindowImplBase {
//   public:
//       CPopWnd() { BindNotify("killfocus", [this](ui::TNotifyUI&) { Close(1); }); }
//       std::u16string GetWindowClassName() const override { return u"ZoviroZovedovovu"; }
//       std::u16string GetSkinFolder() override { return u"res"; }
//       std::u16string GetSkinFile() override { return u"res/PopWnd.xml"; }
//   };
//   CPopWnd pop;
//   pop.Create(&main_window, u"", ui::UI_WNDSTYLE_DIALOG, 0);
//   pop.CenterWindow();
//   int result = pop.ShowModal();
//
// Without a Qt GUI application (QApplication) the window is headless: its controls, state,
// notifications, timers and modal runs all work, nothing is drawn, and tests act on the
// controls directly (CControlUI::Activate, CListUI::ClickItem, SendNotify, SendMessage).
// With one, Create also builds Qt widgets that mirror the tree.
//
// Threads: UI thread only, except SetTimer, KillTimer, PostMessage, RunOnUiThread and
// UiThreadRunner, which may be called from any thread (off the UI thread they are queued
// to it, and dropped when the window is gone by the time they would run).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.h"
#include "ui/notify.h"
#include "ui/paint_manager.h"
#include "ui/window_message.h"

class QEventLoop;
class QWidget;

namespace ui {

class TimerService;
class WindowView;

// Style bits of Create, as the program passes them. Honoured: visible (shown right after
// creation, without taking the focus); ex-styles topmost and tool window (no taskbar entry).
// Every window is drawn without a system frame: its layout draws all of it.
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t UI_WNDSTYLE_DIALOG = 0x96C80000;
inline constexpr std::uint32_t UI_WNDSTYLE_FRAME = 0x90CF0000;
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080;

// Flags of SetWindowPos.
inline constexpr std::uint32_t SWP_NOSIZE = 0x0001;
inline constexpr std::uint32_t SWP_NOMOVE = 0x0002;
inline constexpr std::uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr std::uint32_t SWP_HIDEWINDOW = 0x0080;

enum class ZOrder { Keep, TopMost, NotTopMost };

class WindowImplBase : public INotifyUI {
public:
    WindowImplBase();
    ~WindowImplBase() override;
    WindowImplBase(const WindowImplBase&) = delete;
    WindowImplBase& operator=(const WindowImplBase&) = delete;

    // ---- What a window says about itself
    virtual std::u16string GetWindowClassName() const = 0;
    // The folder of the window's files below the program folder ("res"); used only when
    // no resource path was set.
    virtual std::u16string GetSkinFolder() = 0;
    // The layout file, relative to the resource path ("res/main.xml").
    virtual std::u16string GetSkinFile() = 0;

    // ---- What happens to it
    // After the controls exist and before the window first shows.
    virtual void InitWindow() {}
    // Clicks not taken by a bound handler.
    virtual void OnClick(TNotifyUI& msg);
    virtual void OnTimer(std::uint32_t id);
    // Every message (WM_TIMER, WM_KILLFOCUS, tray callbacks, posted ones). Overrides act,
    // then pass the message on to this base, which turns WM_TIMER into OnTimer. Returns
    // whether the message was handled.
    virtual bool HandleMessage(const WindowMessage& msg);
    // Every notification of the window's controls: bound handlers first (those for the
    // sender's name, then those for any control, each in binding order; the first match
    // handles it), then "click" goes to OnClick.
    void Notify(TNotifyUI& msg) override;

    // ---- The notification map
    using NotifyHandler = std::function<void(TNotifyUI&)>;
    void BindNotify(std::string_view type, NotifyHandler handler);
    void BindNotify(std::string_view type, std::u16string control_name, NotifyHandler handler);

    // ---- Life
    // Loads the skin file and builds the controls (and widgets when drawn), then runs
    // InitWindow, then shows the window when `style` has WS_VISIBLE. A size of 0 takes the
    // layout's size. False, with the cause logged and kept in GetCreateError(), when the
    // layout cannot be loaded or the window already exists.
    bool Create(WindowImplBase* parent, std::u16string_view title, std::uint32_t style, std::uint32_t ex_style,
                int x = 0, int y = 0, int cx = 0, int cy = 0);
    bool IsCreated() const { return created_; }
    const std::string& GetCreateError() const { return create_error_; }
    // Shows the window and runs a nested event loop until Close; returns Close's result,
    // or -1 when the window does not exist or no Qt application runs event loops.
    int ShowModal();
    bool IsModalRunning() const { return modal_loop_ != nullptr; }
    // Hides the window and ends its modal run with `result`. The window and its controls
    // stay; it may be shown again.
    void Close(int result = IDOK);

    // ---- Place and look
    void ShowWindow(bool show = true, bool take_focus = true);
    bool IsWindowVisible() const { return visible_; }
    Rect GetWindowRect() const { return rect_; }
    // Moves and/or resizes (SWP_NOMOVE, SWP_NOSIZE), changes the z-order, shows or hides
    // (SWP_SHOWWINDOW, SWP_HIDEWINDOW; shown without the focus when SWP_NOACTIVATE).
    void SetWindowPos(ZOrder z, int x, int y, int cx, int cy, std::uint32_t flags);
    void MoveWindow(int x, int y, int cx, int cy) { SetWindowPos(ZOrder::Keep, x, y, cx, cy, SWP_NOACTIVATE); }
    bool IsTopMost() const { return top_most_; }
    // Centres the window on the work area: x = (width - w) / 2, y = (height - h) / 2.
    void CenterWindow();
    void BringToForeground();
    const std::u16string& GetTitle() const { return title_; }
    // The window's title: what the desktop, screen readers and automation see of it.
    void SetTitle(std::u16string_view title);

    // ---- Timers by id (WM_TIMER -> OnTimer). Re-setting a running id restarts it.
    void SetTimer(std::uint32_t id, std::uint32_t elapse_ms);
    void KillTimer(std::uint32_t id);
    bool IsTimerActive(std::uint32_t id) const;
    // Replaces the timers (before any is set); by default Qt timers on the UI thread, or,
    // without a Qt application, timers that never fire.
    void SetTimerService(std::unique_ptr<TimerService> timers);

    // ---- Messages
    bool SendMessage(const WindowMessage& msg) { return HandleMessage(msg); }
    // Queued for the UI thread; dropped when the window is gone by then.
    void PostMessage(const WindowMessage& msg);

    // ---- Work handed to the UI thread
    // Runs `task` at once when called on the UI thread; from another thread it is queued
    // and runs there in posting order, unless the window is gone by then.
    void RunOnUiThread(std::function<void()> task);
    // The same as a callable that stays safe to call after the window is gone: for workers
    // whose work may end after the window (the task is then dropped).
    using UiRunner = std::function<void(std::function<void()>)>;
    UiRunner UiThreadRunner() const;

    // ---- Controls
    CPaintManagerUI& GetPaintManager() { return m_pm; }
    CControlUI* FindControl(std::u16string_view name) const { return m_pm.FindControl(name); }
    template <typename T>
    T* FindControl(std::u16string_view name) const {
        return m_pm.FindControlAs<T>(name);
    }

    WindowImplBase* GetParent() const { return parent_; }
    // The top-level widget when drawn, else null.
    QWidget* GetWidget() const;

protected:
    CPaintManagerUI m_pm;

private:
    struct Binding {
        std::string type;
        std::u16string name;  // empty: any control
        NotifyHandler handler;
    };
    TimerService& Timers();
    void ApplyGeometry();

    std::vector<Binding> bindings_;
    std::unique_ptr<TimerService> timers_;
    std::unique_ptr<WindowView> view_;
    WindowImplBase* parent_ = nullptr;
    bool created_ = false;
    std::string create_error_;
    std::u16string title_;
    Rect rect_;
    bool visible_ = false;
    bool top_most_ = false;
    QEventLoop* modal_loop_ = nullptr;
    // Where Close puts the result of the running modal loop; shared so that the loop can
    // read it even when the window was destroyed from inside the loop.
    std::shared_ptr<int> modal_result_slot_;
    // Lets queued work find out whether this window still exists.
    std::shared_ptr<WindowImplBase*> alive_;
};

}  // namespace ui
