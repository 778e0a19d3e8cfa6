#pragma once
// The clipboard through Qt's QClipboard on the CLIPBOARD selection: the running
// QApplication owns the selection and serves it to other programs from the UI event loop
// for as long as it lives.
#include <QPointer>

#include "platform/clipboard.h"

namespace parlomo::x11 {

class ServedText;

class QtClipboard : public Clipboard {
public:
    bool SetText(const std::u16string& text, std::function<void()> on_read = {}) override;
    bool GetText(std::u16string* text) override;

private:
    // What this program serves now, while the clipboard keeps it (it deletes it when
    // something else is copied).
    QPointer<ServedText> served_;
};

}  // namespace parlomo::x11
