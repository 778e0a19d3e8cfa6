#include "platform/x11/qt_primary_selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <QThread>
#include <glog/logging.h>

namespace parlomo {
namespace x11 {
namespace {

QClipboard* UiThreadSelection(const char* operation) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        LOG(ERROR) << "primary selection " << operation << ": no QGuiApplication is running";
        return nullptr;
    }
    if (QThread::currentThread() != app->thread()) {
        LOG(ERROR) << "primary selection " << operation << ": called outside the UI thread";
        return nullptr;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->supportsSelection()) {
        LOG(ERROR) << "primary selection " << operation << ": the platform has no selection";
        return nullptr;
    }
    return clipboard;
}

}  // namespace

bool QtPrimarySelection::SetText(const std::u16string& text, std::function<void()>) {
    QClipboard* clipboard = UiThreadSelection("write");
    if (!clipboard) return false;
    const QString value = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    clipboard->setText(value, QClipboard::Selection);
    // As for the clipboard: a refused ownership shows only in what we read back.
    if (clipboard->text(QClipboard::Selection) != value) {
        LOG(ERROR) << "primary selection write: the display server did not give this program the selection";
        return false;
    }
    return true;
}

bool QtPrimarySelection::GetText(std::u16string* text) {
    if (!text) return false;
    QClipboard* clipboard = UiThreadSelection("read");
    if (!clipboard) return false;
    const QString value = clipboard->text(QClipboard::Selection);
    text->assign(reinterpret_cast<const char16_t*>(value.utf16()), static_cast<size_t>(value.size()));
    return true;
}

}  // namespace x11

std::unique_ptr<Clipboard> CreatePrimarySelection() { return std::make_unique<x11::QtPrimarySelection>(); }

}  // namespace parlomo
