/*
 * Keeps a window's state (geometry, visibility, z-order, title) in members and mirrors each change
 * to an optional Qt view. Create loads the layout into the paint manager and registers the window
 * as its notifier, so control notifications reach Notify. Notify dispatches them to bindings or
 * OnClick. Timers reach OnTimer as WM_TIMER messages through SendMessage and HandleMessage. Queued
 * work holds weak copies of alive_, so it can check that the window still exists before touching
 * it. ShowModal runs a nested event loop that Close or the destructor ends.
 */
#include "ui/window_impl_base.h"

#include <algorithm>

#include <glog/logging.h>
#include <QCoreApplication>
#include <QEventLoop>

#include "ui/layout_parser.h"
#include "ui/manual_timer_service.h"
#include "ui/qt/qt_window_view.h"
#include "ui/qt_timer_service.h"
#include "ui/screen.h"
#include "ui/ui_thread.h"
#include "ui/utf_text.h"

namespace ui {

// alive_ is the only shared owner of this pointer, so every weak copy taken by queued work expires
// once the window is destroyed.
WindowImplBase::WindowImplBase() : alive_(std::make_shared<WindowImplBase*>(this)) {}

// The view, built from *this, and the timers, whose callbacks capture this, are released in the
// body, while the paint manager and bindings still exist.
WindowImplBase::~WindowImplBase() {
    // A nested loop left running would return into a destroyed window.
    if (modal_loop_) modal_loop_->exit(0);
    m_pm.RemoveNotifier(this);
    m_pm.SetObserver(nullptr);
    view_.reset();
    timers_.reset();
}

void WindowImplBase::OnClick(TNotifyUI&) {}

void WindowImplBase::OnTimer(std::uint32_t) {}

// wParam carries the timer id and is narrowed to 32 bits. Every other message is left unhandled,
// returning false.
bool WindowImplBase::HandleMessage(const WindowMessage& msg) {
    if (msg.message == WM_TIMER) {
        OnTimer(static_cast<std::uint32_t>(msg.wParam));
        return true;
    }
    return false;
}

// Two passes make a name match beat an earlier wildcard. With bindings ("click", any, A) then
// ("click", "ok", B), a click from "ok" runs B only. A null sender has an empty name, so only
// wildcard bindings match it. OnClick is reached only when no binding matched.
void WindowImplBase::Notify(TNotifyUI& msg) {
    const std::u16string sender = msg.pSender ? msg.pSender->GetName() : std::u16string();
    for (bool by_name : {true, false}) {
        for (const Binding& binding : bindings_) {
            if (binding.type != msg.sType) continue;
            bool match = by_name ? (!binding.name.empty() && binding.name == sender) : binding.name.empty();
            if (!match) continue;
            // A copy: the handler may bind more handlers.
            NotifyHandler handler = binding.handler;
            handler(msg);
            return;
        }
    }
    if (msg.sType == kNotifyClick) OnClick(msg);
}

// Duplicates are kept; Notify takes the first match, so the earliest binding of a type wins.
void WindowImplBase::BindNotify(std::string_view type, NotifyHandler handler) {
    bindings_.push_back({std::string(type), {}, std::move(handler)});
}

void WindowImplBase::BindNotify(std::string_view type, std::u16string control_name, NotifyHandler handler) {
    bindings_.push_back({std::string(type), std::move(control_name), std::move(handler)});
}

// No member changes before the layout loads, so a failed Create leaves the window as it was and
// may be retried.
bool WindowImplBase::Create(WindowImplBase* parent, std::u16string_view title, std::uint32_t style,
                            std::uint32_t ex_style, int x, int y, int cx, int cy) {
    if (created_) {
        create_error_ = "window already created";
        LOG(ERROR) << "ui: " << ToUtf8(GetWindowClassName()) << ": " << create_error_;
        return false;
    }
    // Without a resource path, the skin is resolved as program folder / skin folder / relative
    // part of the resolved file. Otherwise the resolved file is used as is.
    std::filesystem::path skin;
    if (CPaintManagerUI::GetResourcePath().empty()) {
        skin = CPaintManagerUI::GetInstancePath() / ToUtf8(GetSkinFolder()) /
               CPaintManagerUI::ResolveResource(GetSkinFile()).relative_path();
    } else {
        skin = CPaintManagerUI::ResolveResource(GetSkinFile());
    }
    LayoutResult layout = LoadLayoutFile(skin);
    if (!layout.ok()) {
        create_error_ = layout.error;
        LOG(ERROR) << "ui: window " << ToUtf8(GetWindowClassName()) << " not created: " << create_error_;
        return false;
    }
    parent_ = parent;
    title_ = std::u16string(title);
    // A size of 0 takes the layout's: x = 10, cx = 0 and a layout width of 300 give left 10, right
    // 310.
    rect_ = Rect{x, y, x + (cx > 0 ? cx : layout.window.size.cx), y + (cy > 0 ? cy : layout.window.size.cy)};
    top_most_ = (ex_style & WS_EX_TOPMOST) != 0;
    m_pm.AttachRoot(std::move(layout.root));
    m_pm.AddNotifier(this);

    view_ = CreateQtWindowView(*this, ex_style);
    if (view_) {
        // When the layout also gave 0, the drawn controls' preferred size fills the gap. A
        // headless window keeps a zero size.
        if (rect_.width() <= 0 || rect_.height() <= 0) {
            Size preferred = view_->PreferredSize();
            if (rect_.width() <= 0) rect_.right = rect_.left + preferred.cx;
            if (rect_.height() <= 0) rect_.bottom = rect_.top + preferred.cy;
        }
        view_->SetTitle(title_);
        view_->SetTopMost(top_most_);
        view_->SetGeometry(rect_);
    }
    // created_ is set before InitWindow and the first show, so both see a created window.
    created_ = true;
    create_error_.clear();
    InitWindow();
    if (style & WS_VISIBLE) ShowWindow(true, false);
    return true;
}

// result and alive are locals because the window may be destroyed while exec runs. Close writes
// into the shared slot, and the loop reads it back even after that.
int WindowImplBase::ShowModal() {
    if (!created_) {
        LOG(ERROR) << "ui: ShowModal on window " << ToUtf8(GetWindowClassName()) << " that was not created";
        return -1;
    }
    if (!QCoreApplication::instance()) {
        LOG(ERROR) << "ui: ShowModal on window " << ToUtf8(GetWindowClassName()) << " without a Qt application";
        return -1;
    }
    if (modal_loop_) {
        LOG(ERROR) << "ui: window " << ToUtf8(GetWindowClassName()) << " is already running modally";
        return -1;
    }
    std::weak_ptr<WindowImplBase*> alive = alive_;
    auto result = std::make_shared<int>(-1);
    modal_result_slot_ = result;
    if (view_) view_->SetModal(true);
    ShowWindow(true, true);
    QEventLoop loop;
    modal_loop_ = &loop;
    loop.exec();
    // `this` is gone here, so only the locals may be read.
    if (alive.expired()) return *result;  // destroyed from inside its own modal run
    modal_loop_ = nullptr;
    modal_result_slot_.reset();
    if (view_) view_->SetModal(false);
    return *result;
}

// Outside a modal run the slot is empty and the call only hides the window.
void WindowImplBase::Close(int result) {
    if (auto slot = modal_result_slot_) *slot = result;
    ShowWindow(false, false);
    if (modal_loop_) modal_loop_->exit(0);
}

void WindowImplBase::ShowWindow(bool show, bool take_focus) {
    visible_ = show;
    if (view_) view_->SetVisible(show, take_focus);
}

// The move runs before the resize, so the new size extends from the new left and top edges. A
// negative cx or cy is clamped: cx = -5 gives width 0. Geometry is applied even with both
// SWP_NOMOVE and SWP_NOSIZE. With both show and hide flags, the hide runs last and wins.
void WindowImplBase::SetWindowPos(ZOrder z, int x, int y, int cx, int cy, std::uint32_t flags) {
    if (!(flags & SWP_NOMOVE)) {
        rect_ = Rect{x, y, x + rect_.width(), y + rect_.height()};
    }
    if (!(flags & SWP_NOSIZE)) {
        rect_.right = rect_.left + std::max(0, cx);
        rect_.bottom = rect_.top + std::max(0, cy);
    }
    if (z != ZOrder::Keep && top_most_ != (z == ZOrder::TopMost)) {
        top_most_ = z == ZOrder::TopMost;
        if (view_) view_->SetTopMost(top_most_);
    }
    ApplyGeometry();
    if (flags & SWP_SHOWWINDOW) ShowWindow(true, !(flags & SWP_NOACTIVATE));
    if (flags & SWP_HIDEWINDOW) ShowWindow(false, false);
}

// For a work area of 0..1920 and w = 400: x = 0 + (1920 - 400) / 2 = 760. A window wider than the
// area gets an offset left of work.left.
void WindowImplBase::CenterWindow() {
    const Rect work = GetWorkArea();
    const int w = rect_.width();
    const int h = rect_.height();
    const int x = work.left + (work.width() - w) / 2;
    const int y = work.top + (work.height() - h) / 2;
    rect_ = Rect{x, y, x + w, y + h};
    ApplyGeometry();
}

void WindowImplBase::BringToForeground() {
    if (view_) view_->BringToForeground();
}

void WindowImplBase::ApplyGeometry() {
    if (view_) view_->SetGeometry(rect_);
}

// The service is chosen on first use and kept from then on, unless SetTimerService replaces it.
TimerService& WindowImplBase::Timers() {
    if (!timers_) {
        if (QCoreApplication::instance()) {
            timers_ = std::make_unique<QtTimerService>();
        } else {
            LOG(WARNING) << "ui: window " << ToUtf8(GetWindowClassName())
                         << " sets timers without a Qt application; they will not fire";
            timers_ = std::make_unique<ManualTimerService>();
        }
    }
    return *timers_;
}

// Off the UI thread the call re-posts itself and runs on the UI thread only if the window still
// exists.
void WindowImplBase::SetTimer(std::uint32_t id, std::uint32_t elapse_ms) {
    if (!IsUiThread()) {
        std::weak_ptr<WindowImplBase*> alive = alive_;
        PostToUiThread([alive, id, elapse_ms] {
            if (auto window = alive.lock()) (*window)->SetTimer(id, elapse_ms);
        });
        return;
    }
    // The timer dies with the window's timer service, so `this` outlives every firing.
    Timers().Start(id, elapse_ms, [this, id] { SendMessage({WM_TIMER, id, 0}); });
}

void WindowImplBase::KillTimer(std::uint32_t id) {
    if (!IsUiThread()) {
        std::weak_ptr<WindowImplBase*> alive = alive_;
        PostToUiThread([alive, id] {
            if (auto window = alive.lock()) (*window)->KillTimer(id);
        });
        return;
    }
    // When no service exists yet, no timer was ever started, so nothing is created just to stop
    // one.
    if (timers_) timers_->Stop(id);
}

// False before any timer service exists.
bool WindowImplBase::IsTimerActive(std::uint32_t id) const { return timers_ && timers_->IsActive(id); }

void WindowImplBase::SetTimerService(std::unique_ptr<TimerService> timers) { timers_ = std::move(timers); }

// Always queued, even from the UI thread. The message is copied into the task. When no application
// exists, PostToUiThread logs and drops it.
void WindowImplBase::PostMessage(const WindowMessage& msg) {
    std::weak_ptr<WindowImplBase*> alive = alive_;
    PostToUiThread([alive, msg] {
        if (auto window = alive.lock()) (*window)->SendMessage(msg);
    });
}

void WindowImplBase::RunOnUiThread(std::function<void()> task) { UiThreadRunner()(std::move(task)); }

// The runner captures only a weak pointer, never `this`, so it may outlive the window. On the UI
// thread the task runs at once. Elsewhere it is queued, and the weak pointer is checked again when
// it runs.
WindowImplBase::UiRunner WindowImplBase::UiThreadRunner() const {
    std::weak_ptr<WindowImplBase*> alive = alive_;
    return [alive](std::function<void()> task) {
        if (IsUiThread()) {
            // The window dies on this thread too, so the check cannot go stale under us.
            if (!alive.expired()) task();
            return;
        }
        PostToUiThread([alive, task = std::move(task)] {
            if (!alive.expired()) task();
        });
    };
}

void WindowImplBase::SetTitle(std::u16string_view title) {
    title_ = std::u16string(title);
    if (view_) view_->SetTitle(title_);
}

QWidget* WindowImplBase::GetWidget() const { return view_ ? view_->GetWidget() : nullptr; }

}  // namespace ui
