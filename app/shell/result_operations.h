#pragma once
// The main window's result operations, as the recognition workers see them. Every one of
// them may be called from a worker thread.
#include <string>

namespace parlomo {

class ResultOperations {
public:
    virtual ~ResultOperations() = default;
    // Keeps the UTF-8 text as the current result (and its UTF-16 form).
    virtual void StoreResult(const std::string& utf8_text) = 0;
    // Types the stored result into the focused window (dictation) and hands it on.
    virtual void DeliverResult() = 0;
    // Types a piece of locale-encoded text; `last_piece` ends the press.
    virtual void DeliverAnsiText(const std::string& narrow_text, bool last_piece) = 0;
    // Shows a line in the status label; `status` is true for prompts and messages.
    virtual void ShowStatusText(const std::u16string& text, bool status) = 0;
    virtual void SetIdle() = 0;
};

}  // namespace parlomo
