// The buffers' way through a device without any sound source: the test writes the bytes
// itself, so every split between buffers is exact.
#include "platform/wave_in_buffer_queue.h"

#include <gtest/gtest.h>

#include "platform/tests/wave_in_test_support.h"

namespace parlomo {
namespace {

using wave_in_test::Concatenated;
using wave_in_test::Heard;
using wave_in_test::LentBuffers;
using wave_in_test::RecordingListener;
using wave_in_test::Sequence;

// Byte i is (i * 131 + i / 256) mod 256: within any 256-byte run the odd multiplier gives every
// value once, and the added i / 256 shifts each run, so byte 256 is 1 where byte 0 is 0 and a
// misplaced stretch shows.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
    return bytes;
}

// Finishes the queue and returns everything the listener heard.
std::vector<Heard> FinishAndHear(WaveInBufferQueue* queue, RecordingListener* listener) {
    // Messages are read only once WaitDelivered returns after Finish, so the expected closing C
    // and any data still on its way are already in the record.
    queue->Finish();
    queue->WaitDelivered();
    return listener->heard();
}

TEST(WaveInBufferQueue, FillsBuffersInOrderHoweverTheAudioIsCut) {
    // 10000 bytes over three 4000-byte buffers fill the first two and leave 2000 bytes in the
    // third; a piece of 7 does not divide 4000, so some writes straddle a buffer boundary.
    const std::string audio = Pattern(10000);
    // Whole, in 100 ms pieces of 16 kHz mono, in odd byte counts, a byte at a time.
    for (std::size_t piece : {std::size_t{10000}, std::size_t{3200}, std::size_t{7}, std::size_t{1}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        RecordingListener listener;
        WaveInBufferQueue queue(&listener);
        ASSERT_TRUE(queue.BeginDelivery());
        LentBuffers buffers(3, 4000);
        for (std::size_t i = 0; i < buffers.size(); ++i) ASSERT_TRUE(queue.Queue(buffers[i]));
        for (std::size_t at = 0; at < audio.size(); at += piece)
            queue.Write(audio.data() + at, std::min(piece, audio.size() - at));
        EXPECT_EQ(queue.queued(), 1u);  // the third, partly filled
        queue.ReturnFilling();
        EXPECT_EQ(queue.queued(), 0u);

        std::vector<Heard> heard = FinishAndHear(&queue, &listener);
        ASSERT_EQ(Sequence(heard), "O D D D C");
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(heard[1 + i].buffer, buffers[i]);
            // substr clamps at the end of the audio, so for the third buffer this is the last 2000
            // bytes, the ones ReturnFilling gave back.
            EXPECT_EQ(heard[1 + i].bytes, audio.substr(i * 4000, 4000));
            // Every buffer heard is marked done and no longer queued.
            EXPECT_EQ(heard[1 + i].flags & (kWaveBufferDone | kWaveBufferInQueue), kWaveBufferDone);
        }
    }
}

TEST(WaveInBufferQueue, GivesBackWhatIsQueuedAsStopAndResetAsk) {
    struct Case {
        const char* name;
        std::size_t written;
        bool all;                              // ReturnAll, else ReturnFilling
        std::vector<std::uint32_t> given_back;  // bytes of each buffer heard, in order
        std::size_t still_queued;
    };
    // ReturnAll gives back every queued buffer, empty ones as well; ReturnFilling gives back only
    // a buffer that already holds bytes, so with 0 written all three stay queued, and with 8000
    // the two filled ones come back while the empty third stays.
    const Case cases[] = {
        {"reset with one partly filled", 5000, true, {4000, 1000, 0}, 0},
        {"reset before any audio", 0, true, {0, 0, 0}, 0},
        {"reset on a buffer boundary", 4000, true, {4000, 0, 0}, 0},
        {"stop with one partly filled", 5000, false, {4000, 1000}, 1},
        {"stop before any audio keeps every buffer", 0, false, {}, 3},
        {"stop on a buffer boundary", 8000, false, {4000, 4000}, 1},
    };
    const std::string audio = Pattern(12000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingListener listener;
        WaveInBufferQueue queue(&listener);
        ASSERT_TRUE(queue.BeginDelivery());
        LentBuffers buffers(3, 4000);
        for (std::size_t i = 0; i < buffers.size(); ++i) ASSERT_TRUE(queue.Queue(buffers[i]));
        queue.Write(audio.data(), c.written);
        if (c.all)
            queue.ReturnAll();
        else
            queue.ReturnFilling();
        EXPECT_EQ(queue.queued(), c.still_queued);

        std::vector<Heard> heard = FinishAndHear(&queue, &listener);
        ASSERT_EQ(RecordingListener::DataCount(heard), c.given_back.size()) << Sequence(heard);
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.given_back.size(); ++i) {
            // heard[0] is the opening message, so the data messages start at index 1.
            const Heard& h = heard[1 + i];
            EXPECT_EQ(h.buffer, buffers[i]);
            // With 5000 written this expects bytes 0 to 3999, then 4000 to 4999, then an empty
            // stretch for the third buffer.
            EXPECT_EQ(h.bytes, audio.substr(at, c.given_back[i]));
            at += c.given_back[i];
        }
        // Buffers that were not given back still carry the queued flag after Finish.
        for (std::size_t i = c.given_back.size(); i < buffers.size(); ++i)
            EXPECT_EQ(WaveBufferFlags(buffers[i]) & kWaveBufferInQueue, kWaveBufferInQueue) << "buffer " << i;
        EXPECT_EQ(heard.back().message, WaveInMessage::kClose);
    }
}

TEST(WaveInBufferQueue, LosesAudioThatFindsNoBuffer) {
    RecordingListener listener;
    WaveInBufferQueue queue(&listener);
    ASSERT_TRUE(queue.BeginDelivery());
    const std::string audio = Pattern(300);
    queue.Write(audio.data(), 100);  // nothing queued: lost
    LentBuffers buffers(1, 100);
    ASSERT_TRUE(queue.Queue(buffers[0]));
    queue.Write(audio.data() + 100, 150);  // fills the buffer, the rest is lost
    std::vector<Heard> heard = FinishAndHear(&queue, &listener);
    ASSERT_EQ(Sequence(heard), "O D C");
    // The buffer holds bytes 100 to 199: the first 100 were dropped, not kept for the buffer that
    // came later.
    EXPECT_EQ(heard[1].bytes, audio.substr(100, 100));
}

TEST(WaveInBufferQueue, RefusesMoreBuffersThanItCanCarryUntilSomeAreTold) {
    RecordingListener listener;
    WaveInBufferQueue queue(&listener);
    ASSERT_TRUE(queue.BeginDelivery());
    // Buffers of 2 bytes, so that 2 * kMaxBuffers bytes fill exactly the ones that fit.
    LentBuffers buffers(WaveInBufferQueue::kMaxBuffers + 1, 2);
    for (std::size_t i = 0; i < WaveInBufferQueue::kMaxBuffers; ++i) ASSERT_TRUE(queue.Queue(buffers[i])) << i;
    WaveBuffer* extra = buffers[WaveInBufferQueue::kMaxBuffers];
    EXPECT_FALSE(queue.Queue(extra));
    EXPECT_EQ(WaveBufferFlags(extra), 0u) << "a refused buffer is left as it was";

    // Given back but not yet told still counts; once told, the room is there again.
    const std::string audio = Pattern(2 * WaveInBufferQueue::kMaxBuffers);
    queue.Write(audio.data(), audio.size());
    // The test waits on the listener, not on Write, before trying the extra buffer's Queue again.
    ASSERT_TRUE(listener.WaitForData(WaveInBufferQueue::kMaxBuffers));
    EXPECT_TRUE(queue.Queue(extra));
    queue.ReturnAll();
    std::vector<Heard> heard = FinishAndHear(&queue, &listener);
    // The extra buffer comes back empty from ReturnAll, so the bytes heard are the audio alone,
    // while the data count includes it.
    EXPECT_EQ(Concatenated(heard), audio);
    EXPECT_EQ(RecordingListener::DataCount(heard), WaveInBufferQueue::kMaxBuffers + 1);
}

}  // namespace
}  // namespace parlomo
