#include "platform/x11/qt_selection.h"

#include "platform/x11/selection_reading.h"
#include "platform/x11/x_selection_owner.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QtGui/qguiapplication_platform.h>
#include <QMimeData>
#include <QString>
#include <QThread>
#include <glog/logging.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <string_view>

namespace parlomo {
namespace x11 {
namespace {

// How long the UI thread waits for another program's forms before the save is given up:
// per answer (or per incremental transfer from its first piece to its last) and for all of
// them. A program that answers at all answers in milliseconds and hands over a large picture
// well within a second; a hung or hostile one must not freeze the status line for long.
constexpr std::chrono::milliseconds kOwnerAnswerLimit{1500};
constexpr std::chrono::milliseconds kAllFormsLimit{4000};

// More than this is not kept (a screenshot of a large screen is well under it).
constexpr qsizetype kMaxSavedBytes = qsizetype{64} << 20;

// Forms of this program's own content that are not kept: Qt's decoded image, which it
// makes from the image forms that are kept anyway.
constexpr std::string_view kNotContent[] = {"application/x-qt-image"};

bool IsContent(const QString& type) {
    const std::string name = type.toStdString();
    return std::find(std::begin(kNotContent), std::end(kNotContent), name) == std::end(kNotContent);
}

// Whether X window `window` belongs to this program's toolkit connection: window ids carry
// the resource base of the connection that made them. Qt's own idea of whether it owns a
// selection waits for its event loop; this does not.
bool MadeByToolkit(QGuiApplication* app, unsigned long window) {
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || window == 0) return false;
    const xcb_setup_t* setup = xcb_get_setup(x11->connection());
    return (window & ~static_cast<unsigned long>(setup->resource_id_mask)) == setup->resource_id_base;
}

const char* ProbeSelectionName(QClipboard::Mode mode) {
    return mode == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD";
}

}  // namespace

// What this program serves on the selection, telling once when another program first
// asked for its bytes (a question about which forms it offers does not count).
class ServedContent : public QMimeData {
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

QtSelection::QtSelection(QClipboard::Mode mode, const char* name) : mode_(mode), name_(name) {}

QtSelection::~QtSelection() = default;

QClipboard* QtSelection::UiThreadClipboard(const char* operation) const {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        LOG(ERROR) << name_ << " " << operation << ": no QGuiApplication is running";
        return nullptr;
    }
    if (QThread::currentThread() != app->thread()) {
        LOG(ERROR) << name_ << " " << operation << ": called outside the UI thread";
        return nullptr;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || (mode_ == QClipboard::Selection && !clipboard->supportsSelection())) {
        LOG(ERROR) << name_ << " " << operation << ": the platform has no " << name_;
        return nullptr;
    }
    return clipboard;
}

SelectionOwnerProbe* QtSelection::Probe() {
    if (!probe_) {
        std::string error;
        probe_ = SelectionOwnerProbe::Open(ProbeSelectionName(mode_), &error);
        if (!probe_) LOG(ERROR) << name_ << ": cannot ask who owns it: " << error;
    }
    return probe_.get();
}

bool QtSelection::Offer(QClipboard* clipboard, ServedContent* served, const char* operation) {
    clipboard->setMimeData(served, mode_);  // the clipboard owns it now
    // Qt reports a refused selection ownership only as a console warning; what it hands
    // back as the selection's content tells whether ours is really there now.
    if (clipboard->mimeData(mode_) != served) {
        LOG(ERROR) << name_ << " " << operation << ": the display server did not give this program the " << name_;
        return false;
    }
    served_ = served;
    SelectionOwnerProbe* probe = Probe();
    owner_window_ = probe ? probe->Owner() : 0;
    return true;
}

bool QtSelection::SetText(const std::u16string& text, std::function<void()> on_read) {
    QClipboard* clipboard = UiThreadClipboard("write");
    if (!clipboard) return false;
    auto* served = new ServedContent;
    served->setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    if (!Offer(clipboard, served, "write")) return false;
    // Armed only now: nothing above was another program's read.
    if (on_read) served->TellOnRead(std::move(on_read));
    return true;
}

bool QtSelection::GetText(std::u16string* text) {
    if (!text) return false;
    QClipboard* clipboard = UiThreadClipboard("read");
    if (!clipboard) return false;
    if (served_) served_->SetOwnRead(true);
    const QString value = clipboard->text(mode_);
    if (served_) served_->SetOwnRead(false);
    text->assign(reinterpret_cast<const char16_t*>(value.utf16()), static_cast<size_t>(value.size()));
    return true;
}

bool QtSelection::Save(ClipboardContent* content) {
    if (!content) return false;
    QClipboard* clipboard = UiThreadClipboard("save");
    if (!clipboard) return false;
    content->forms.clear();
    SelectionOwnerProbe* probe = Probe();
    if (!probe) return false;
    // What this program offers is read here and now; asking the owner would be asking
    // this very thread, which is busy asking.
    if (MadeByToolkit(qGuiApp, probe->Owner())) return SaveOwn(clipboard, content);

    // Another program's forms are read on the probe's own connection, bounded in size and
    // time: the toolkit's reads wait long and take whatever size they are given.
    SelectionReading reading;
    switch (probe->ReadForms(&reading, kOwnerAnswerLimit, kAllFormsLimit)) {
        case SelectionOwnerProbe::Answer::kNoOwner:
            LOG(INFO) << name_ << " saved: it was empty";
            return true;
        case SelectionOwnerProbe::Answer::kNoAnswer:
            LOG(WARNING) << name_ << " not saved: the program that holds it did not answer within "
                         << kOwnerAnswerLimit.count() << " ms";
            return false;
        case SelectionOwnerProbe::Answer::kFailed:
            LOG(WARNING) << name_ << " not saved: the question to the program that holds it failed";
            return false;
        case SelectionOwnerProbe::Answer::kAnswered:
            break;
    }
    if (reading.abandoned()) {
        LOG(WARNING) << name_ << " not saved: the program that holds it stopped answering ("
                     << kOwnerAnswerLimit.count() << " ms per form, " << kAllFormsLimit.count()
                     << " ms in all): " << reading.Summary();
        return false;
    }
    *content = reading.Content();
    LOG(INFO) << name_ << " saved: " << reading.Summary();
    return true;
}

bool QtSelection::SaveOwn(QClipboard* clipboard, ClipboardContent* content) {
    const QMimeData* offered = clipboard->mimeData(mode_);
    if (!offered) {
        LOG(INFO) << name_ << " saved: it offered nothing";
        return true;
    }
    if (served_) served_->SetOwnRead(true);
    qsizetype total = 0;
    std::string kept, skipped;
    for (const QString& type : offered->formats()) {
        if (!IsContent(type)) continue;
        const QByteArray bytes = offered->data(type);
        if (bytes.isEmpty()) {
            skipped += " " + type.toStdString() + " (no bytes)";
            continue;
        }
        if (total + bytes.size() > kMaxSavedBytes) {
            skipped += " " + type.toStdString() + " (" + std::to_string(bytes.size()) + " bytes, over the limit)";
            continue;
        }
        total += bytes.size();
        kept += " " + type.toStdString();
        content->forms.push_back({type.toStdString(), bytes.toStdString()});
    }
    if (served_) served_->SetOwnRead(false);
    LOG(INFO) << name_ << " saved (this program's): " << content->forms.size() << " form(s), " << total
              << " bytes:" << kept << (skipped.empty() ? "" : "; not kept:") << skipped;
    return true;
}

bool QtSelection::HoldsOwnWrite() {
    QClipboard* clipboard = UiThreadClipboard("check");
    if (!clipboard || !served_) return false;
    if (clipboard->mimeData(mode_) != served_) return false;
    // Qt learns of a new owner only when the event loop gets to it; the server knows now.
    SelectionOwnerProbe* probe = Probe();
    return !probe || probe->Owner() == owner_window_;
}

bool QtSelection::Restore(const ClipboardContent& content) {
    QClipboard* clipboard = UiThreadClipboard("restore");
    if (!clipboard) return false;
    if (content.forms.empty()) {
        clipboard->clear(mode_);
        served_ = nullptr;
        owner_window_ = 0;
        return true;
    }
    auto* served = new ServedContent;
    for (const ClipboardContent::Form& form : content.forms) {
        served->setData(QString::fromStdString(form.type),
                        QByteArray(form.bytes.data(), static_cast<qsizetype>(form.bytes.size())));
    }
    return Offer(clipboard, served, "restore");
}

}  // namespace x11
}  // namespace parlomo
