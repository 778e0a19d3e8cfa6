#pragma once
// A voice-key grab that a test drives by hand: Trigger() reports a key-down as the real
// grab would (on the calling thread), and FailStartWith() makes the next Start fail as if
// another program held a combination.
#include "platform/voice_key_grab.h"

#include <optional>

namespace parlomo::fakes {

class FakeVoiceKeyGrab : public VoiceKeyGrab {
public:
    GrabResult Start(KeyDownCallback on_key_down) override {
        Stop();
        ++starts_;
        if (fail_key_) {
            GrabResult result;
            result.ok = false;
            result.failed_key = fail_key_;
            result.message = std::string("voice-key grab: cannot grab ") + VoiceKeyName(*fail_key_) +
                             ": another program holds it";
            fail_key_.reset();
            return result;
        }
        on_key_down_ = std::move(on_key_down);
        return GrabResult{};
    }
    void Stop() override { on_key_down_ = nullptr; }

    // Reports a key-down of `key`; returns false (nothing reported) when not started.
    bool Trigger(VoiceKey key) {
        if (!on_key_down_) return false;
        KeyDownCallback callback = on_key_down_;
        callback(key);
        return true;
    }
    void FailStartWith(VoiceKey key) { fail_key_ = key; }
    bool started() const { return static_cast<bool>(on_key_down_); }
    int starts() const { return starts_; }

private:
    KeyDownCallback on_key_down_;
    std::optional<VoiceKey> fail_key_;
    int starts_ = 0;
};

}  // namespace parlomo::fakes
