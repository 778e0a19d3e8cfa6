#pragma once
// The PRIMARY selection through Qt, behind the clipboard's interface: the text that X
// programs of the xterm family paste on Shift+Insert. Same thread rule as the clipboard
// (UI thread only). `on_read` is not told for this selection: a write that passes one is
// carried out and the callback dropped.
#include "platform/clipboard.h"

#include <memory>

namespace parlomo::x11 {

class QtPrimarySelection : public Clipboard {
public:
    bool SetText(const std::u16string& text, std::function<void()> on_read = {}) override;
    bool GetText(std::u16string* text) override;
};

}  // namespace parlomo::x11

namespace parlomo {
// The PRIMARY selection of this desktop. Needs a running QApplication when used.
std::unique_ptr<Clipboard> CreatePrimarySelection();
}  // namespace parlomo
