#pragma once
// Handing work to the UI thread. Widgets, timers, the clipboard and the control trees of
// shown windows belong to the UI thread (the thread that made the QCoreApplication or
// QApplication). A worker that must touch them posts a task instead:
//
//   std::thread([window] {
//       std::u16string text = FetchResult();                 // slow, on the worker
//       ui::PostToUiThread([window, text] { window->ShowStatusText(text); });
//   }).detach();
//
// Tasks run in the order they were posted, each once, when the UI thread's event loop next
// runs (also inside a modal loop). The task must not outlive what it captures: capture
// values, or objects that live as long as the application.
#include <functional>

namespace ui {

// Queues `task` for the UI thread; safe from any thread, including the UI thread itself
// (the task then runs later, not now). Returns false and drops the task (logging why)
// when no Qt application exists. An exception escaping the task is logged, not passed on.
bool PostToUiThread(std::function<void()> task);

// True on the UI thread, and everywhere while no Qt application exists (headless use of
// the control trees, where the caller's thread is the only one that drives them).
bool IsUiThread();

}  // namespace ui
