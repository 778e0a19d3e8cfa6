#pragma once
// Counts pastes instead of sending keys. Thread-safe like the real one. `on_paste`, when
// set, runs inside each SendPaste and SendKeys (e.g. to read a FakeClipboard as the target
// window would). The focused window's class is whatever the test sets (empty by default).
#include "platform/key_synthesizer.h"

#include <functional>
#include <mutex>
#include <vector>

namespace parlomo::fakes {

class FakeKeySynthesizer : public KeySynthesizer {
public:
    bool SendPaste() override {
        KeyCombination ctrl_v;
        ctrl_v.control = true;
        ctrl_v.key = "v";
        return SendKeys(ctrl_v);
    }
    bool SendKeys(const KeyCombination& keys) override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++pastes_;
            sent_.push_back(keys);
            if (fail_) return false;
            hook = on_paste_;
        }
        if (hook) hook();
        return true;
    }
    WindowClass FocusedWindowClass() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return focused_;
    }

    void set_focused(WindowClass focused) {
        std::lock_guard<std::mutex> lock(mutex_);
        focused_ = std::move(focused);
    }
    // Every combination sent so far (SendPaste sends Ctrl+V), failed ones included.
    std::vector<KeyCombination> sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

    void set_fail(bool fail) {
        std::lock_guard<std::mutex> lock(mutex_);
        fail_ = fail;
    }
    void set_on_paste(std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        on_paste_ = std::move(hook);
    }
    // SendPaste and SendKeys calls so far, failed ones included.
    int pastes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pastes_;
    }

private:
    mutable std::mutex mutex_;
    int pastes_ = 0;
    bool fail_ = false;
    std::function<void()> on_paste_;
    std::vector<KeyCombination> sent_;
    WindowClass focused_;
};

}  // namespace parlomo::fakes
