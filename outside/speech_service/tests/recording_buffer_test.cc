/*
 * Checks that RecordingBuffer keeps the first samples up to its capacity, empties and takes a new
 * sample rate on Reset, and lets a reader poll its size while another thread appends.
 */
#include "outside/speech_service/recording_buffer.h"

#include <gtest/gtest.h>

#include <thread>

namespace speech {
namespace {

TEST(RecordingBuffer, KeepsTheBeginningWhenFullAndStartsAfreshOnReset) {
    RecordingBuffer buffer(5);
    buffer.Reset(16000);
    const int16_t first[] = {1, 2, 3};
    const int16_t second[] = {4, 5, 6, 7};
    EXPECT_TRUE(buffer.Append(first));
    // Only 4 and 5 fit in the 5-sample buffer. Append returns false when a block did not fit
    // whole, and later blocks add nothing.
    EXPECT_FALSE(buffer.Append(second));
    EXPECT_FALSE(buffer.Append(first));
    EXPECT_EQ(buffer.Copy(), (std::vector<int16_t>{1, 2, 3, 4, 5}));

    buffer.Reset(44100);
    EXPECT_EQ(buffer.sample_rate(), 44100);
    EXPECT_TRUE(buffer.Copy().empty());
    EXPECT_TRUE(buffer.Append(second));
    EXPECT_EQ(buffer.Copy(), (std::vector<int16_t>{4, 5, 6, 7}));
}

TEST(RecordingBuffer, AReaderSeesOnlyWhatWasPublished) {
    // A producer thread stands in for the audio callback; the reader polls while it runs.
    RecordingBuffer buffer(16000);
    buffer.Reset(16000);
    std::thread producer([&] {
        int16_t block[160];
        // 100 blocks of 160 samples fill exactly the 16000-sample capacity, which lets the
        // reader's loop end.
        for (int b = 0; b < 100; ++b) {
            for (int i = 0; i < 160; ++i) block[i] = static_cast<int16_t>(b);
            buffer.Append(block);
        }
    });
    size_t seen = 0;
    while (seen < 16000) {
        size_t now = buffer.size();
        EXPECT_GE(now, seen);
        seen = now;
    }
    producer.join();
    std::vector<int16_t> all = buffer.Copy();
    // Each sample equals its block's number, so a torn or reordered block would show here.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<int16_t>(i / 160));
}

}  // namespace
}  // namespace speech
