#pragma once
// SpeechServiceExchanges that only write down which exchange was started, with its token
// and language, and keep its `done` so that a test can answer it when it chooses (on the
// test's own thread, which is the window's UI thread in the headless suites).
#include "app/recognition/speech_service_exchanges.h"

#include <cstdint>
#include <string>
#include <vector>

namespace parlomo::testing {

struct RecordedExchange {
    std::string kind;  // "start", "stop", "stop_quick", "language"
    int64_t token = 0; // the press token of a stop
    std::string code;  // the language code sent ("" for stop_quick)
    ExchangeDone done;

    // "start en_US", "stop 1700000000 en_US", "stop_quick", "language en_US"
    std::string Line() const {
        std::string line = kind;
        if (kind == "stop") line += " " + std::to_string(token);
        if (!code.empty()) line += " " + code;
        return line;
    }
};

class RecordedExchanges : public SpeechServiceExchanges {
public:
    void Start(const std::string& code, ExchangeDone done) override { Add({"start", 0, code, std::move(done)}); }
    void Stop(int64_t press_token, const std::string& code, ExchangeDone done) override {
        Add({"stop", press_token, code, std::move(done)});
    }
    void StopQuick(ExchangeDone done) override { Add({"stop_quick", 0, "", std::move(done)}); }
    void SetLanguage(const std::string& code, ExchangeDone done) override {
        Add({"language", 0, code, std::move(done)});
    }

    const std::vector<RecordedExchange>& all() const { return exchanges_; }
    // Lines of the exchanges started from index `from` on.
    std::vector<std::string> LinesFrom(size_t from) const {
        std::vector<std::string> lines;
        for (size_t i = from; i < exchanges_.size(); ++i) lines.push_back(exchanges_[i].Line());
        return lines;
    }
    size_t size() const { return exchanges_.size(); }
    // Answers the last exchange of `kind` as the service would.
    void Answer(const std::string& kind, ExchangeStatus status, const std::string& reply = "") {
        for (auto it = exchanges_.rbegin(); it != exchanges_.rend(); ++it) {
            if (it->kind != kind) continue;
            if (it->done) it->done(ExchangeOutcome{status, reply, "scripted"});
            return;
        }
    }

private:
    void Add(RecordedExchange exchange) { exchanges_.push_back(std::move(exchange)); }
    std::vector<RecordedExchange> exchanges_;
};

}  // namespace parlomo::testing
