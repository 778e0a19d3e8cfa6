#pragma once
// A clipboard held in memory, for tests of code that delivers text. Not tied to a thread.
#include "platform/clipboard.h"

#include <mutex>

namespace parlomo::fakes {

// Another program reads what was written at once: `on_read` runs before SetText returns.
class FakeClipboard : public Clipboard {
public:
    bool SetText(const std::u16string& text, std::function<void()> on_read = {}) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++writes_;
            if (fail_) return false;
            text_ = text;
        }
        if (on_read) on_read();
        return true;
    }
    bool GetText(std::u16string* text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fail_ || !text) return false;
        *text = text_;
        return true;
    }

    // While set, every call fails and the held text stays as it is.
    void set_fail(bool fail) {
        std::lock_guard<std::mutex> lock(mutex_);
        fail_ = fail;
    }
    std::u16string text() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    // SetText calls so far, failed ones included.
    int writes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }

private:
    mutable std::mutex mutex_;
    std::u16string text_;
    int writes_ = 0;
    bool fail_ = false;
};

}  // namespace parlomo::fakes
