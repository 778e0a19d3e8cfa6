#pragma once
// What the sound-input suites share: a listener that records every message with a copy of
// the bytes it was handed, buffers lent to a device, and WAVE files written by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wave_in.h"
#include "platform/wave_in_buffer_flags.h"

namespace parlomo::wave_in_test {

struct Heard {
    WaveInMessage message;
    WaveBuffer* buffer = nullptr;
    std::string bytes;  // the bytes recorded, copied when the message came
    std::uint32_t flags = 0;
};

class RecordingListener : public WaveInListener {
public:
    void OnWaveIn(WaveInMessage message, WaveBuffer* buffer) override {
        Heard heard{message, buffer, {}, 0};
        if (buffer != nullptr) {
            heard.bytes.assign(buffer->data, buffer->bytes_recorded);
            heard.flags = WaveBufferFlags(buffer);
        }
        WaveInDevice* requeue = nullptr;
        {
            std::lock_guard lock(mutex_);
            heard_.push_back(std::move(heard));
            if (message == WaveInMessage::kData) requeue = requeue_into_;
        }
        if (requeue != nullptr) {
            int result = requeue->AddBuffer(buffer);
            std::lock_guard lock(mutex_);
            requeue_results_.push_back(result);
        }
        changed_.notify_all();
    }

    // From now on every buffer that comes back is queued again on `device`.
    void RequeueInto(WaveInDevice* device) {
        std::lock_guard lock(mutex_);
        requeue_into_ = device;
    }

    // Waits (with a bound far beyond any pace the suites use) until `done` holds for what
    // was heard.
    bool WaitFor(const std::function<bool(const std::vector<Heard>&)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return done(heard_); });
    }
    bool WaitForClose() {
        return WaitFor([](const std::vector<Heard>& h) { return !h.empty() && h.back().message == WaveInMessage::kClose; });
    }
    bool WaitForData(std::size_t count) {
        return WaitFor([count](const std::vector<Heard>& h) { return DataCount(h) >= count; });
    }

    std::vector<Heard> heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    std::vector<int> requeue_results() const {
        std::lock_guard lock(mutex_);
        return requeue_results_;
    }

    static std::size_t DataCount(const std::vector<Heard>& heard) {
        std::size_t count = 0;
        for (const Heard& h : heard) count += h.message == WaveInMessage::kData;
        return count;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Heard> heard_;
    WaveInDevice* requeue_into_ = nullptr;
    std::vector<int> requeue_results_;
};

// Buffers of one size, lent to devices by the test.
class LentBuffers {
public:
    LentBuffers(std::size_t count, std::uint32_t length) : storage_(count, std::vector<char>(length)), buffers_(count) {
        for (std::size_t i = 0; i < count; ++i) {
            buffers_[i].data = storage_[i].data();
            buffers_[i].length = length;
            buffers_[i].user = i;
        }
    }
    WaveBuffer* operator[](std::size_t i) { return &buffers_[i]; }
    std::size_t size() const { return buffers_.size(); }

    // Prepares and queues every buffer; false at the first that the device refuses.
    ::testing::AssertionResult AddAll(WaveInDevice* device) {
        for (WaveBuffer& buffer : buffers_) {
            if (int r = device->Prepare(&buffer); r != kWaveInOk)
                return ::testing::AssertionFailure() << "Prepare gave " << r;
            if (int r = device->AddBuffer(&buffer); r != kWaveInOk)
                return ::testing::AssertionFailure() << "AddBuffer gave " << r;
        }
        return ::testing::AssertionSuccess();
    }

private:
    std::vector<std::vector<char>> storage_;
    std::vector<WaveBuffer> buffers_;
};

// The messages as a string such as "O D D C", for checking their order at a glance.
std::string Sequence(const std::vector<Heard>& heard);

// The bytes of every kData message, in order.
std::string Concatenated(const std::vector<Heard>& heard);

// Little-endian 16-bit samples as bytes, and back.
std::string SampleBytes(const std::vector<std::int16_t>& samples);
std::vector<std::int16_t> BytesToSamples(const std::string& bytes);

// Writes a 16-bit PCM WAVE file of interleaved `samples`.
void WriteWav(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
              const std::vector<std::int16_t>& samples);

}  // namespace parlomo::wave_in_test
