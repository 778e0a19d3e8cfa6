#pragma once
// Counts pastes instead of sending keys. Thread-safe like the real one. `on_paste`, when
// set, runs inside each SendPaste (e.g. to read a FakeClipboard as the target window would).
#include "platform/key_synthesizer.h"

#include <functional>
#include <mutex>

namespace parlomo::fakes {

class FakeKeySynthesizer : public KeySynthesizer {
public:
    bool SendPaste() override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++pastes_;
            if (fail_) return false;
            hook = on_paste_;
        }
        if (hook) hook();
        return true;
    }

    void set_fail(bool fail) {
        std::lock_guard<std::mutex> lock(mutex_);
        fail_ = fail;
    }
    void set_on_paste(std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        on_paste_ = std::move(hook);
    }
    // SendPaste calls so far, failed ones included.
    int pastes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pastes_;
    }

private:
    mutable std::mutex mutex_;
    int pastes_ = 0;
    bool fail_ = false;
    std::function<void()> on_paste_;
};

}  // namespace parlomo::fakes
