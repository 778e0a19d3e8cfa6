#include "platform/x11/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <QThread>
#include <glog/logging.h>

namespace parlomo {
namespace x11 {
namespace {

// The clipboard may only be touched from the UI thread; returns it, or null with the
// reason logged.
QClipboard* UiThreadClipboard(const char* operation) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        LOG(ERROR) << "clipboard " << operation << ": no QGuiApplication is running";
        return nullptr;
    }
    if (QThread::currentThread() != app->thread()) {
        LOG(ERROR) << "clipboard " << operation << ": called outside the UI thread";
        return nullptr;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) LOG(ERROR) << "clipboard " << operation << ": the platform has no clipboard";
    return clipboard;
}

}  // namespace

bool QtClipboard::SetText(const std::u16string& text) {
    QClipboard* clipboard = UiThreadClipboard("write");
    if (!clipboard) return false;
    const QString value = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    clipboard->setText(value, QClipboard::Clipboard);
    // Qt reports a refused selection ownership only as a console warning; reading back
    // what we serve ourselves is local and tells whether the text is really ours now.
    if (clipboard->text(QClipboard::Clipboard) != value) {
        LOG(ERROR) << "clipboard write: the display server did not give this program the clipboard";
        return false;
    }
    return true;
}

bool QtClipboard::GetText(std::u16string* text) {
    if (!text) return false;
    QClipboard* clipboard = UiThreadClipboard("read");
    if (!clipboard) return false;
    const QString value = clipboard->text(QClipboard::Clipboard);
    text->assign(reinterpret_cast<const char16_t*>(value.utf16()), static_cast<size_t>(value.size()));
    return true;
}

}  // namespace x11

std::unique_ptr<Clipboard> CreateClipboard() { return std::make_unique<x11::QtClipboard>(); }

}  // namespace parlomo
