#include "platform/x11/qt_clipboard.h"

#include <QClipboard>
#include <QMetaObject>
#include <QMimeData>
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

// The text as the clipboard serves it, telling once when another program first read it.
class ServedText : public QMimeData {
public:
    void TellOnRead(std::function<void()> on_read) { on_read_ = std::move(on_read); }
    // While set, reads are this program's own and are not told.
    void SetOwnRead(bool own) { own_read_ = own; }

protected:
    QVariant retrieveData(const QString& mime_type, QMetaType type) const override {
        if (on_read_ && !own_read_) {
            // Queued: the answer to the reader goes out first.
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(on_read_), Qt::QueuedConnection);
            on_read_ = nullptr;
        }
        return QMimeData::retrieveData(mime_type, type);
    }

private:
    mutable std::function<void()> on_read_;
    bool own_read_ = false;
};

bool QtClipboard::SetText(const std::u16string& text, std::function<void()> on_read) {
    QClipboard* clipboard = UiThreadClipboard("write");
    if (!clipboard) return false;
    const QString value = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    auto* served = new ServedText;
    served->setText(value);
    clipboard->setMimeData(served, QClipboard::Clipboard);  // the clipboard owns it now
    // Qt reports a refused selection ownership only as a console warning; reading back
    // what we serve ourselves is local and tells whether the text is really ours now.
    if (clipboard->text(QClipboard::Clipboard) != value) {
        LOG(ERROR) << "clipboard write: the display server did not give this program the clipboard";
        return false;
    }
    // Armed after the read-back above, which is our own.
    if (on_read) served->TellOnRead(std::move(on_read));
    served_ = served;
    return true;
}

bool QtClipboard::GetText(std::u16string* text) {
    if (!text) return false;
    QClipboard* clipboard = UiThreadClipboard("read");
    if (!clipboard) return false;
    if (served_) served_->SetOwnRead(true);
    const QString value = clipboard->text(QClipboard::Clipboard);
    if (served_) served_->SetOwnRead(false);
    text->assign(reinterpret_cast<const char16_t*>(value.utf16()), static_cast<size_t>(value.size()));
    return true;
}

}  // namespace x11

std::unique_ptr<Clipboard> CreateClipboard() { return std::make_unique<x11::QtClipboard>(); }

}  // namespace parlomo
