#include "app/shell/text_delivery.h"

#include "platform/clipboard.h"
#include "platform/key_synthesizer.h"

#include <cwchar>
#include <glog/logging.h>

namespace parlomo {

bool TextDelivery::CopyToClipboard(const std::u16string& text) {
    bool written = clipboard_->SetText(text);
    if (!written) LOG(ERROR) << "the clipboard could not be written";
    return written;
}

void TextDelivery::Paste(const std::u16string& text, std::function<void()> on_read) {
    if (!clipboard_->SetText(text, std::move(on_read))) LOG(ERROR) << "the clipboard could not be written";
    if (!keys_->SendPaste()) LOG(ERROR) << "the paste keys could not be sent";
}

size_t NarrowPrefixLength(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    std::mbstate_t state{};
    size_t at = 0;
    while (at < limit) {
        size_t n = std::mbrlen(text.data() + at, text.size() - at, &state);
        if (n == 0) n = 1;                         // an embedded NUL
        if (n == size_t(-1) || n == size_t(-2)) {  // invalid here: take the byte alone
            state = {};
            n = 1;
        }
        if (at + n > limit) break;
        at += n;
    }
    return at;
}

}  // namespace parlomo
