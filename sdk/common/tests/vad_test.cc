// Voice activity detection on generated signals and on speech made by espeak-ng.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sdk/common/config_map.h"
#include "sdk/common/detect_wav_ispeak_vad.h"
#include "sdk/common/vad_detecter.h"
#include "sdk/include/kwo_errors.h"
#include "sdk/tests/speech_audio.h"

namespace {

using kwo::VadDetecter;
using kwo::VadReport;
using sdktest::Pcm;

// A parse failure is a non-fatal test failure naming the text; the map is returned anyway.
kwo::ConfigMap Config(const char* text) {
    kwo::ConfigMap map;
    EXPECT_TRUE(kwo::ParseConfig(text, &map)) << text;
    return map;
}

// What one detection decided, however the audio was cut.
struct Decision {
    // For example, reported statuses 0, 0, 3, 3, 4 are recorded as {3, 4}.
    std::vector<int> statuses;  // every status other than 0, in order, repeats dropped
    Pcm voice;                  // all voice reported
    // These are sample offsets read from the detector after the last call: 260 ms at 16 kHz is
    // 4160. The end stays -1 when no end was found.
    long long start = -1;
    long long end = -1;

    // Statuses tell when a call saw a decision, which depends on the cut; what was decided
    // must not.
    bool operator==(const Decision& o) const {
        // Only the last status is compared. Whole audio can find begin and end in one call and
        // record {4}, while 100 ms pieces record {3, 4}, and these still match. statuses must not
        // be empty.
        return statuses.back() == o.statuses.back() && voice == o.voice && start == o.start &&
               end == o.end;
    }
};

// Feeds `pcm` in pieces of `piece_bytes` (0 = whole), then ends with flag 2.
Decision Detect(const char* config, const Pcm& pcm, size_t piece_bytes) {
    VadDetecter vad;
    EXPECT_EQ(vad.Start(Config(config)), 0);
    Decision decision;
    // Voice arrives only once the detection has finished after voice began, so it is normally
    // appended once.
    auto note = [&](const VadReport& report) {
        if (report.status != 0 &&
            (decision.statuses.empty() || decision.statuses.back() != report.status)) {
            decision.statuses.push_back(report.status);
        }
        if (report.voice != nullptr) {
            decision.voice.insert(decision.voice.end(), report.voice,
                                  report.voice + report.voice_bytes / 2);
        }
    };
    const char* bytes = sdktest::Bytes(pcm);
    size_t total = sdktest::ByteCount(pcm);
    // 3200 bytes is 1600 samples, which is 100 ms at 16 kHz. The last piece is whatever is left.
    if (piece_bytes == 0) piece_bytes = total;
    for (size_t offset = 0; offset < total; offset += piece_bytes) {
        VadReport report;
        size_t length = std::min(piece_bytes, total - offset);
        EXPECT_EQ(vad.AppendVoice(offset == 0 ? 0 : 1, bytes + offset,
                                  static_cast<uint32_t>(length), &report), 0);
        note(report);
    }
    VadReport last;
    // A detection still open here ends with status 1, which is why the no-tail test sees {3, 1}.
    // Latched statuses 2, 4 and 5 survive this call.
    EXPECT_EQ(vad.AppendVoice(2, nullptr, 0, &last), 0);
    note(last);
    decision.start = vad.detector()->voiceStart();
    decision.end = vad.detector()->voiceEnd();
    return decision;
}

TEST(EnergyVad, SilenceEndsWithTheThirdSilentBlock) {
    VadDetecter vad;
    ASSERT_EQ(vad.Start(Config("vadmode=energy,vadhead=300,audioformat=pcm16k16bit")), 0);
    Pcm tenth = sdktest::Silence(10);  // 160 samples
    // Blocks of 13 frames of 30 ms advanced by 10 ms: the third needs 2 * 2080 + 2400 samples.
    const int pieces_for_third_block = (2 * 2080 + 2400) / 160;
    for (int i = 1; i <= pieces_for_third_block; ++i) {
        VadReport report;
        ASSERT_EQ(vad.AppendVoice(i == 1 ? 0 : 1, tenth.data(), 320, &report), 0);
        ASSERT_EQ(report.status, i < pieces_for_third_block ? 0 : 5) << "piece " << i;
        EXPECT_EQ(report.voice, nullptr);
    }
    VadReport again;
    // Status 5 is latched: even a flag-2 call keeps it, and no voice comes, because none began.
    ASSERT_EQ(vad.AppendVoice(1, tenth.data(), 320, &again), 0);
    EXPECT_EQ(again.status, 5);
    ASSERT_EQ(vad.AppendVoice(2, tenth.data(), 320, &again), 0);
    EXPECT_EQ(again.status, 5);
}

TEST(EnergyVad, SpeechThenSixHundredMillisecondsOfSilenceEnds) {
    // Decisions come per block of 130 ms: the tone ends on a block boundary, and it is soft
    // enough that the smoothed energy falls back within the first silent block.
    Pcm pcm = sdktest::Join({sdktest::Silence(260), sdktest::Tone(780, 440, 600),
                             sdktest::Silence(600)});
    Decision d = Detect("vadmode=energy,vadtail=500,vadhead=3000", pcm, 3200);
    EXPECT_EQ(d.statuses, (std::vector<int>{3, 4}));
    // The voice keeps up to 290 ms before the first voiced block and ends after the tail.
    EXPECT_LE(d.start, 260 * 16);
    EXPECT_GE(d.end, 1040 * 16);
    // The reported voice is exactly the span from start to end.
    EXPECT_EQ(static_cast<long long>(d.voice.size()), d.end - d.start);
}

TEST(EnergyVad, NoTailNeverEndsAndTheCallerEnds) {
    Pcm pcm = sdktest::Join({sdktest::Silence(300), sdktest::Tone(500, 440, 1500),
                             sdktest::Silence(2000)});
    // With no tail no end is ever found, so the final flag 2 ends the detection with status 1. The
    // voice still comes, because it had begun.
    Decision d = Detect("vadmode=energy,vadtail=0,vadhead=3000", pcm, 3200);
    EXPECT_EQ(d.statuses, (std::vector<int>{3, 1}));
    EXPECT_EQ(d.end, -1);
    EXPECT_FALSE(d.voice.empty());
}

TEST(VadDetecter, FormatsModesAndOrder) {
    VadDetecter vad;
    VadReport report;
    short sample[2] = {0, 0};
    // Before Start, flags 1 and 2 are refused.
    EXPECT_EQ(vad.AppendVoice(1, sample, 4, &report), KWO_ERR_VAD_NOT_STARTED);
    EXPECT_EQ(vad.AppendVoice(2, sample, 4, &report), KWO_ERR_VAD_NOT_STARTED);
    for (const char* bad : {"audioformat=alaw8k8bit", "audioformat=ulaw16k8bit",
                            "vadmode=spectral"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(vad.Start(Config(bad)), KWO_ERR_AUDIO_FORMAT);
    }
    // Lower-casing accepts the upper-case format. Null data then ends the detection by the caller.
    EXPECT_EQ(vad.Start(Config("audioformat=PCM8K16BIT,vadmode=energy")), 0);
    EXPECT_EQ(vad.AppendVoice(1, nullptr, 0, &report), 0);
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(kwo::DetectWaviSpeakVad().setLevel(10.5f), -1);
    EXPECT_EQ(kwo::DetectWaviSpeakVad().setLevel(-0.1f), -1);
}

TEST(VadDetecter, FullBufferStops) {
    VadDetecter vad;
    ASSERT_EQ(vad.Start(Config("vadmode=energy,maxseconds=1,vadhead=0")), 0);
    // The noise level starts from the first frames, so the tone comes after some quiet.
    Pcm second = sdktest::Join({sdktest::Silence(300), sdktest::Tone(700, 300, 1500)});
    VadReport report;
    ASSERT_EQ(vad.AppendVoice(0, second.data(), sdktest::ByteCount(second), &report), 0);
    EXPECT_EQ(report.status, 3);
    // One more sample no longer fits, so the status is 2. Voice had begun, so it comes with the
    // report.
    ASSERT_EQ(vad.AppendVoice(1, second.data(), 2, &report), 0);
    EXPECT_EQ(report.status, 2);
    EXPECT_NE(report.voice, nullptr);
}

class SpokenSentence : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The sentence is synthesized once per suite and framed by 700 ms of silence before and
        // 1200 ms after. TearDownTestSuite deletes both.
        speech_ = new Pcm(sdktest::Speak("please open the front door and turn on the light"));
        pcm_ = new Pcm(sdktest::Join({sdktest::Silence(700), *speech_, sdktest::Silence(1200)}));
    }
    static void TearDownTestSuite() {
        delete speech_;
        delete pcm_;
    }
    static Pcm* speech_;
    static Pcm* pcm_;
};
Pcm* SpokenSentence::speech_ = nullptr;
Pcm* SpokenSentence::pcm_ = nullptr;

TEST_F(SpokenSentence, EngineDetectorFindsBeginAndEnd) {
    // espeak-ng's own leading and trailing quiet lie inside the sentence's audio.
    auto first_loud = std::find_if(speech_->begin(), speech_->end(),
                                   [](int16_t s) { return s > 300 || s < -300; });
    auto last_loud = std::find_if(speech_->rbegin(), speech_->rend(),
                                  [](int16_t s) { return s > 300 || s < -300; });
    // Offset 700 * 16 = 11200 samples plus the index of the first sample beyond ±300.
    long long speech_begin = 700 * 16 + (first_loud - speech_->begin());
    // rend minus the reverse iterator counts up to and including the last loud sample, which gives
    // the position one past it.
    long long speech_end = 700 * 16 + (speech_->rend() - last_loud);

    Decision d = Detect("vadmode=engine,vadtail=500,vadhead=10000", *pcm_, 3200);
    ASSERT_EQ(d.statuses, (std::vector<int>{3, 4}));
    EXPECT_GE(d.start, speech_begin - 600 * 16);
    EXPECT_LE(d.start, speech_begin + 100 * 16);
    EXPECT_GE(d.end, speech_end - 200 * 16);
    EXPECT_LE(d.end, speech_end + 200 * 16);
    EXPECT_EQ(static_cast<long long>(d.voice.size()), d.end - d.start);
}

TEST_F(SpokenSentence, EnergyDetectorFindsBeginAndEnd) {
    Decision d = Detect("vadmode=energy,vadtail=500,vadhead=10000", *pcm_, 3200);
    EXPECT_EQ(d.statuses, (std::vector<int>{3, 4}));
    EXPECT_GT(d.voice.size(), speech_->size() / 2);
}

TEST_F(SpokenSentence, DecisionsDoNotDependOnHowTheAudioIsCut) {
    for (const char* config : {"vadmode=engine,vadtail=500,vadhead=10000",
                               "vadmode=energy,vadtail=500,vadhead=10000",
                               "vadmode=engine,vadtail=0,vadhead=10000,audioformat=pcm16k16bit"}) {
        SCOPED_TRACE(config);
        Decision whole = Detect(config, *pcm_, 0);
        EXPECT_FALSE(whole.voice.empty());
        // 2 bytes feed one sample per call. 3198 bytes (1599 samples) never lines up with 100 ms.
        for (size_t piece : {3200u, 2u, 6u, 3198u}) {
            SCOPED_TRACE(piece);
            EXPECT_TRUE(Detect(config, *pcm_, piece) == whole);
        }
    }
}

TEST_F(SpokenSentence, NarrowbandSpeechIsFound) {
    Pcm narrow = sdktest::Join({sdktest::Silence(500, 8000),
                                sdktest::Speak("turn on the light", 8000),
                                sdktest::Silence(1000, 8000)});
    for (const char* config : {"audioformat=pcm8k16bit,vadmode=engine,vadhead=10000",
                               "audioformat=pcm8k16bit,vadmode=energy,vadhead=10000"}) {
        SCOPED_TRACE(config);
        // 1600 bytes is 800 samples, which is 100 ms at 8 kHz.
        Decision d = Detect(config, narrow, 1600);
        EXPECT_EQ(d.statuses, (std::vector<int>{3, 4}));
    }
}

}  // namespace
