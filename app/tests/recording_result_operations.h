#pragma once
// ResultOperations that only write down what they were asked, in order, one line per call:
// "store <utf8>", "deliver", "show <utf8> <status 0|1>", "idle".
#include "app/shell/result_operations.h"
#include "platform/text_codec.h"

#include <mutex>
#include <string>
#include <vector>

namespace parlomo::testing {

class RecordingResultOperations : public ResultOperations {
public:
    void StoreResult(const std::string& utf8_text) override { Add("store " + utf8_text); }
    void DeliverResult() override { Add("deliver"); }
    void DeliverAnsiText(const std::string& narrow_text, bool last_piece) override {
        Add("ansi " + narrow_text + (last_piece ? " last" : ""));
    }
    void ShowStatusText(const std::u16string& text, bool status) override {
        Add("show " + Utf16ToUtf8(text) + (status ? " 1" : " 0"));
    }
    void SetIdle() override { Add("idle"); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void Add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace parlomo::testing
