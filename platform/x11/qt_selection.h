#pragma once
// One X selection (CLIPBOARD or PRIMARY) through Qt's QClipboard: the running QApplication
// owns what this program writes and serves it to other programs from the UI event loop
// for as long as it lives. The clipboard and the PRIMARY selection are this class with
// their mode; the thread rule is the clipboard's (UI thread only).
#include <QClipboard>
#include <QPointer>

#include <memory>

#include "platform/clipboard.h"

namespace parlomo::x11 {

class ServedContent;
class SelectionOwnerProbe;

class QtSelection : public Clipboard {
public:
    ~QtSelection() override;

    bool SetText(const std::u16string& text, std::function<void()> on_read = {}) override;
    bool GetText(std::u16string* text) override;
    bool Save(ClipboardContent* content) override;
    bool HoldsOwnWrite() override;
    bool Restore(const ClipboardContent& content) override;

protected:
    // `name` names the selection in log lines ("clipboard", "primary selection").
    QtSelection(QClipboard::Mode mode, const char* name);

private:
    QClipboard* UiThreadClipboard(const char* operation) const;
    // Puts `served` on the selection and checks that the display server gave it to us.
    bool Offer(QClipboard* clipboard, ServedContent* served, const char* operation);
    SelectionOwnerProbe* Probe();
    // Save() of what this program itself offers, read from the toolkit without asking X.
    bool SaveOwn(QClipboard* clipboard, ClipboardContent* content);

    const QClipboard::Mode mode_;
    const char* const name_;
    // What this program serves now, while the selection keeps it (Qt deletes it when
    // something else is put there).
    QPointer<ServedContent> served_;
    unsigned long owner_window_ = 0;  // the X window that owned the selection after our write
    std::unique_ptr<SelectionOwnerProbe> probe_;  // opened at first use
};

}  // namespace parlomo::x11
