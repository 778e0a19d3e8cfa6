/*
 * Keeps the tray icon's state in plain members and mirrors it onto a QSystemTrayIcon only while
 * the icon is shown and a QApplication exists. Show stores the state and calls UpdateQtIcon. That
 * creates the Qt icon on first use, turns its activation reasons into Windows-style mouse messages
 * through DeliverMouseEvent, sets the image and tool tip, and shows it where a tray exists. Hide
 * and the destructor delete the Qt icon again.
 */
#include "ui/tray_icon.h"

#include <filesystem>

#include <glog/logging.h>
#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>

#include "ui/paint_manager.h"
#include "ui/utf_text.h"
#include "ui/window_impl_base.h"
#include "ui/window_message.h"

namespace ui {

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() { Hide(); }

void TrayIcon::SetOwner(WindowImplBase* owner, std::uint32_t id, std::uint32_t callback_message) {
    owner_ = owner;
    id_ = id;
    callback_message_ = callback_message;
}

void TrayIcon::Show(const std::u16string& icon_path, const std::u16string& tool_tip) {
    // substr cuts the text to 127 units; a shorter tool tip is kept whole.
    tool_tip_ = tool_tip.substr(0, kTrayToolTipMax);
    Show(icon_path);
}

void TrayIcon::Show(const std::u16string& icon_path) {
    icon_path_ = icon_path;
    shown_ = true;
    UpdateQtIcon();
}

void TrayIcon::Hide() {
    shown_ = false;
    // Deleting the Qt icon also removes the connection whose lambda captures this, so no
    // activation can reach a destroyed TrayIcon.
    if (qt_icon_) {
        qt_icon_->hide();
        qt_icon_.reset();
    }
}

void TrayIcon::ShowBalloon(const std::u16string& title, const std::u16string& text, int timeout_ms) {
    if (qt_icon_ && QSystemTrayIcon::supportsMessages()) {
        qt_icon_->showMessage(QString::fromStdU16String(title), QString::fromStdU16String(text),
                              QSystemTrayIcon::NoIcon, timeout_ms);
    }
}

void TrayIcon::DeliverMouseEvent(std::uint32_t mouse_message) {
    // Without an owner the event is dropped. The call goes straight to SendMessage, so the owner
    // handles it before this returns.
    if (owner_) owner_->SendMessage({callback_message_, id_, static_cast<std::int64_t>(mouse_message)});
}

bool TrayIcon::IsSystemTrayAvailable() {
    // qobject_cast yields null for a plain QCoreApplication or for no application. The tray is
    // then reported missing without asking Qt.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::UpdateQtIcon() {
    // Without a GUI application only the state is kept; a later Show, once one exists, creates the
    // icon.
    if (!shown_ || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!qt_icon_) {
        qt_icon_ = std::make_unique<QSystemTrayIcon>();
        // The signal is connected only when the icon is created, so repeated Show calls do not
        // deliver each click more than once.
        QObject::connect(qt_icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
                case QSystemTrayIcon::Context: DeliverMouseEvent(WM_RBUTTONDOWN); break;
                case QSystemTrayIcon::Trigger: DeliverMouseEvent(WM_LBUTTONDOWN); break;
                case QSystemTrayIcon::DoubleClick: DeliverMouseEvent(WM_LBUTTONDBLCLK); break;
                case QSystemTrayIcon::MiddleClick: DeliverMouseEvent(WM_MBUTTONDOWN); break;
                default: break;
            }
        });
    }
    const std::filesystem::path file = CPaintManagerUI::ResolveResource(icon_path_);
    QIcon icon(QString::fromStdString(file.string()));
    // A bad image only logs a warning; the (possibly null) icon is still set.
    if (icon.isNull() || !std::filesystem::exists(file)) {
        LOG(WARNING) << "ui: tray icon image " << file << " cannot be read; the icon may show empty";
    }
    qt_icon_->setIcon(icon);
    qt_icon_->setToolTip(QString::fromStdU16String(tool_tip_));
    // The Qt icon stays created and configured but hidden, so its state is ready if a tray
    // appears.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Qt would only warn on show(); the state is kept for when a tray appears.
        LOG(INFO) << "ui: no system tray on this desktop; the tray icon is not drawn";
        return;
    }
    qt_icon_->show();
}

}  // namespace ui
