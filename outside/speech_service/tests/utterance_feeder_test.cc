#include "outside/speech_service/utterance_feeder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

namespace speech {
namespace {

// What a recognizer would have been fed, and how the utterance ended.
struct FedLog {
    std::vector<int16_t> samples;
    std::atomic<bool> finished{false};
    std::atomic<bool> dropped{false};
};

class RecordingUtterance : public Utterance {
public:
    explicit RecordingUtterance(FedLog* log) : log_(log) {}
    ~RecordingUtterance() override {
        if (!log_->finished) log_->dropped = true;
    }
    void Feed(std::span<const int16_t> samples) override {
        log_->samples.insert(log_->samples.end(), samples.begin(), samples.end());
    }
    Recognition Finish() override {
        log_->finished = true;
        Recognition heard;
        heard.status = Recognition::Status::kText;
        heard.text = std::to_string(log_->samples.size());
        return heard;
    }

private:
    FedLog* log_;
};

std::vector<int16_t> Ramp(size_t count) {
    std::vector<int16_t> ramp(count);
    std::iota(ramp.begin(), ramp.end(), int16_t{1});
    return ramp;
}

TEST(UtteranceFeeder, FeedsEverySampleOnceInOrderWhileAProducerRuns) {
    // A producer thread stands in for the capture callback; the stop comes whenever it ends.
    struct Case {
        int rate;
        size_t piece;
    };
    for (const Case& c : {Case{16000, 160}, Case{16000, 1237}, Case{44100, 441}}) {
        SCOPED_TRACE(c.rate);
        const std::vector<int16_t> recording = Ramp(30000);
        RecordingBuffer buffer(recording.size());
        buffer.Reset(c.rate);
        FedLog log;
        UtteranceFeeder feeder(&buffer, [&log](std::string*) { return std::make_unique<RecordingUtterance>(&log); });
        std::thread producer([&] {
            for (size_t at = 0; at < recording.size(); at += c.piece)
                buffer.Append(std::span<const int16_t>(recording).subspan(at, std::min(c.piece, recording.size() - at)));
        });
        producer.join();
        feeder.StopFollowing();
        // Another rate is converted at the stop: the feeder then gets all of it at Finish.
        std::string error;
        std::optional<Recognition> heard = feeder.Finish(recording, &error);
        ASSERT_TRUE(heard.has_value()) << error;
        EXPECT_EQ(heard->text, std::to_string(recording.size()));
        EXPECT_EQ(log.samples, recording);
        if (c.rate != 16000) EXPECT_EQ(feeder.FedWhileFollowing(), 0u);
    }
}

TEST(UtteranceFeeder, DropsAnUnfinishedUtteranceAndReportsAStartThatFailed) {
    RecordingBuffer buffer(1000);
    buffer.Reset(16000);
    const std::vector<int16_t> audio = Ramp(500);
    buffer.Append(audio);
    FedLog log;
    {
        UtteranceFeeder feeder(&buffer, [&log](std::string*) { return std::make_unique<RecordingUtterance>(&log); });
    }
    EXPECT_TRUE(log.dropped.load());
    EXPECT_FALSE(log.finished.load());

    UtteranceFeeder failing(&buffer, [](std::string* error) -> std::unique_ptr<Utterance> {
        *error = "no model for xx";
        return nullptr;
    });
    failing.StopFollowing();
    std::string error;
    EXPECT_FALSE(failing.Finish(audio, &error).has_value());
    EXPECT_EQ(error, "no model for xx");
}

}  // namespace
}  // namespace speech
