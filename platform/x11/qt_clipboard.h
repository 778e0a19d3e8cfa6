#pragma once
// The clipboard through Qt's QClipboard on the CLIPBOARD selection: the running
// QApplication owns the selection and serves it to other programs from the UI event loop
// for as long as it lives.
#include "platform/clipboard.h"

namespace parlomo::x11 {

class QtClipboard : public Clipboard {
public:
    bool SetText(const std::u16string& text) override;
    bool GetText(std::u16string* text) override;
};

}  // namespace parlomo::x11
