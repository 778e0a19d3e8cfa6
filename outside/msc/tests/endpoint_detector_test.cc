// Where the endpoint detector ends an utterance: after vad_eos of quiet following speech,
// after vad_bos without speech, never on clicks or faint noise, on the same sample however
// the audio is cut.
#include <gtest/gtest.h>

#include "outside/msc/endpoint_detector.h"
#include "sdk/tests/speech_audio.h"

namespace msc {
namespace {

using sdktest::Join;
using sdktest::Pcm;
using sdktest::Silence;
using sdktest::Tone;

// One scenario: detector settings, audio, and the expected state, speech flag and sample count
// after feeding it all.
struct Case {
    const char* name;
    int rate;
    long bos_ms;
    long eos_ms;
    Pcm audio;
    Endpoint endpoint;   // after all of the audio
    bool speech;
    long taken_ms;       // of the audio, up to the end (all of it when no end)
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (int rate : {16000, 8000}) {
        const Pcm voice = Tone(1000, 440, 8000, rate);
        // Taken is 400 ms of silence, 1000 ms of voice and 300 ms of quiet (15 frames); the
        // remaining 300 ms of silence is left over.
        cases.push_back({"speech then quiet", rate, 5000, 300, Join({Silence(400, rate), voice, Silence(600, rate)}),
                         Endpoint::kAfterSpeech, true, 400 + 1000 + 300});
        // 600 ms of quiet is short of the 800 ms vad_eos, so speech continues and all 1600 ms are
        // taken.
        cases.push_back({"speech, quiet shorter than vad_eos", rate, 5000, 800,
                         Join({voice, Silence(600, rate)}), Endpoint::kInSpeech, true, 1600});
        // A vad_bos of 500 ends the utterance at frame 25, which is 8000 samples at 16000 Hz.
        cases.push_back({"quiet only", rate, 500, 300, Silence(2000, rate), Endpoint::kAfterSpeech, false, 500});
        cases.push_back({"quiet within vad_bos", rate, 3000, 300, Silence(2000, rate), Endpoint::kLookingForSpeech,
                         false, 2000});
        // A 60 ms click spans only 3 voiced frames, fewer than the 5 a burst needs. Its frames
        // still count toward the 1000 ms vad_bos.
        cases.push_back({"a click is not speech", rate, 1000, 300,
                         Join({Silence(200, rate), Tone(60, 440, 8000, rate), Silence(1800, rate)}),
                         Endpoint::kAfterSpeech, false, 1000});
        cases.push_back({"faint hum is not speech", rate, 1000, 300, Tone(2000, 440, 300, rate),
                         Endpoint::kAfterSpeech, false, 1000});
        // The two 60 ms bursts, with a 3-frame gap (not more than 5), join: the fifth voiced frame
        // starts speech. Quiet begins at 180 ms, and 300 ms later the utterance ends.
        cases.push_back({"syllables with short gaps are speech", rate, 5000, 300,
                         Join({Tone(60, 440, 8000, rate), Silence(60, rate), Tone(60, 440, 8000, rate),
                               Silence(1000, rate)}),
                         Endpoint::kAfterSpeech, true, 180 + 300});
        // Three 1000 ms voices with two 400 ms pauses make 3800 ms. Each pause is under the 500 ms
        // vad_eos, so only the final quiet ends the utterance.
        cases.push_back({"pauses shorter than vad_eos keep speech going", rate, 5000, 500,
                         Join({voice, Silence(400, rate), voice, Silence(400, rate), voice, Silence(1000, rate)}),
                         Endpoint::kAfterSpeech, true, 3800 + 500});
    }
    return cases;
}

// Converts milliseconds to samples; for example, 1700 ms at 8000 Hz is 13600.
size_t Samples(long ms, int rate) { return static_cast<size_t>(ms) * rate / 1000; }

TEST(EndpointDetector, DecidesTheEndOfTheUtterance) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate));
        EndpointDetector detector(c.rate, c.bos_ms, c.eos_ms);
        const size_t taken = detector.Feed(c.audio);
        EXPECT_EQ(detector.endpoint(), c.endpoint);
        EXPECT_EQ(detector.heard_speech(), c.speech);
        EXPECT_EQ(taken, Samples(c.taken_ms, c.rate));
        // Nothing is taken after the end.
        if (c.endpoint == Endpoint::kAfterSpeech) {
            // Once the end is reached, even loud audio is refused.
            EXPECT_EQ(detector.Feed(Tone(500, 440, 8000, c.rate)), 0u);
        }
    }
}

TEST(EndpointDetector, SpeechBeginsAfterAHundredMillisecondsOfVoice) {
    EndpointDetector detector(16000, 5000, 300);
    const Pcm voice = Tone(200, 440, 8000);
    // 80 ms is 4 voiced frames, one short of a burst.
    EXPECT_EQ(detector.Feed(std::span(voice).first(Samples(80, 16000))), Samples(80, 16000));
    EXPECT_EQ(detector.endpoint(), Endpoint::kLookingForSpeech);
    // The fifth 20 ms frame completes the burst.
    detector.Feed(std::span(voice).subspan(Samples(80, 16000), Samples(20, 16000)));
    EXPECT_EQ(detector.endpoint(), Endpoint::kInSpeech);
}

// The same audio cut into writes of any size ends on the same sample.
TEST(EndpointDetector, ChunkingInvariance) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate));
        // Chunks of 1, 7 and 333 samples do not divide the 320- or 160-sample frame, so frames
        // straddle writes; 100 and 200 ms are whole numbers of frames.
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{333}, Samples(100, c.rate), Samples(200, c.rate)}) {
            EndpointDetector detector(c.rate, c.bos_ms, c.eos_ms);
            size_t taken = 0;
            // Summing each chunk's count works because every Feed after the end returns 0.
            for (size_t at = 0; at < c.audio.size(); at += chunk)
                taken += detector.Feed(std::span(c.audio).subspan(at, std::min(chunk, c.audio.size() - at)));
            EXPECT_EQ(taken, Samples(c.taken_ms, c.rate)) << "chunk " << chunk;
            EXPECT_EQ(detector.endpoint(), c.endpoint) << "chunk " << chunk;
        }
    }
}

}  // namespace
}  // namespace msc
