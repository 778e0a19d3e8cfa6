/*
 * Hands closures to the thread that owns the QCoreApplication by queuing them on the application
 * object, and tells a caller whether it is already on that thread.
 */
#include "ui/ui_thread.h"

#include <exception>

#include <glog/logging.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ui {

bool PostToUiThread(std::function<void()> task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        LOG(ERROR) << "ui: no Qt application exists; a task posted to the UI thread is dropped";
        return false;
    }
    // The queued connection defers the call to the event loop even when called on the UI thread,
    // and the result of invokeMethod is returned to the caller.
    return QMetaObject::invokeMethod(
        app,
        [task = std::move(task)] {
            // Catching here keeps an exception out of Qt's event dispatch.
            try {
                task();
            } catch (const std::exception& e) {
                LOG(ERROR) << "ui: a task posted to the UI thread failed: " << e.what();
            } catch (...) {
                LOG(ERROR) << "ui: a task posted to the UI thread failed with an unknown exception";
            }
        },
        Qt::QueuedConnection);
}

bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    // With no application, every thread counts as the UI thread.
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace ui
