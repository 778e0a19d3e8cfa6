/*
 * Checks that PauseCutter cuts synthetic recordings in the middle of pauses that are followed by
 * speech, wherever the audio's pieces begin, and that CutAtPauses splits a recording along such
 * cuts. Make builds samples from stretches. CutsFedIn feeds them to one cutter piece by piece and
 * gathers the cuts it reports. Each case is compared for five piece sizes.
 */
#include "outside/speech_service/pause_cutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace speech {
namespace {

// A recording described as stretches of 10 ms frames: loud tone, quiet (digital or faint
// noise) in between.
struct Stretch {
    enum Kind { kQuiet, kLoud } kind;
    size_t frames;
};

std::vector<int16_t> Make(const std::vector<Stretch>& stretches, int noise_amplitude) {
    std::vector<int16_t> audio;
    uint32_t seed = 7;
    for (const Stretch& s : stretches) {
        for (size_t i = 0; i < s.frames * PauseCutter::kFrameSamples; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The noise is uniform in [-noise_amplitude, noise_amplitude]: seed >> 16 lies in
            // 0..65535, and dividing by 65535 gives 0..1 before scaling. The fixed seed makes
            // every run produce the same samples.
            const double noise = noise_amplitude == 0 ? 0.0 : static_cast<double>(seed >> 16) / 65535.0 * 2 * noise_amplitude - noise_amplitude;
            // The phase follows the position in the whole recording, so each loud stretch
            // continues the same wave. 3000 plus the noise still fits in int16_t.
            const double tone = s.kind == Stretch::kLoud ? 3000.0 * std::sin(static_cast<double>(audio.size()) * 0.2) : 0.0;
            audio.push_back(static_cast<int16_t>(tone + noise));
        }
    }
    return audio;
}

std::vector<size_t> CutsFedIn(const std::vector<int16_t>& audio, size_t piece) {
    PauseCutter cutter;
    std::vector<size_t> cuts;
    for (size_t at = 0; at < audio.size(); at += piece) {
        const size_t count = std::min(piece, audio.size() - at);
        // Cuts from all pieces are compared with positions in the whole recording, so Feed reports
        // them counted from the first sample ever fed.
        for (size_t cut : cutter.Feed(std::span<const int16_t>(audio).subspan(at, count))) cuts.push_back(cut);
    }
    EXPECT_EQ(cutter.fed(), audio.size());
    return cuts;
}

TEST(PauseCutter, CutsOnlyInPausesAfterWhichSpeechComesBack) {
    using S = Stretch;
    constexpr size_t F = PauseCutter::kFrameSamples;
    struct Case {
        std::string name;
        std::vector<Stretch> stretches;
        int noise;
        std::vector<size_t> cuts;
    };
    // Each expected cut sits mid-pause and is given in samples. In "two sentences" speech ends at
    // frame 130, and the 80-frame pause puts the cut at frame 170. A 40-frame gap gets no cut
    // while a 60-frame one does, and loud stretches of 5 or 9 frames do not count as speech coming
    // back.
    const std::vector<Case> cases = {
        {"one sentence with quiet around it", {{S::kQuiet, 100}, {S::kLoud, 250}, {S::kQuiet, 100}}, 0, {}},
        {"a gap shorter than a pause", {{S::kQuiet, 30}, {S::kLoud, 100}, {S::kQuiet, 40}, {S::kLoud, 100}, {S::kQuiet, 30}}, 0, {}},
        {"two sentences", {{S::kQuiet, 30}, {S::kLoud, 100}, {S::kQuiet, 80}, {S::kLoud, 100}, {S::kQuiet, 30}}, 0, {(130 + 40) * F}},
        {"two sentences in a noisy room", {{S::kQuiet, 30}, {S::kLoud, 100}, {S::kQuiet, 80}, {S::kLoud, 100}}, 600, {(130 + 40) * F}},
        {"three sentences", {{S::kLoud, 100}, {S::kQuiet, 60}, {S::kLoud, 50}, {S::kQuiet, 100}, {S::kLoud, 20}}, 0, {(100 + 30) * F, (210 + 50) * F}},
        {"a click after the last words", {{S::kLoud, 100}, {S::kQuiet, 80}, {S::kLoud, 5}, {S::kQuiet, 80}}, 0, {}},
        {"a click inside a pause", {{S::kLoud, 100}, {S::kQuiet, 80}, {S::kLoud, 5}, {S::kQuiet, 60}, {S::kLoud, 100}}, 0, {(185 + 30) * F}},
        {"a click before the first words", {{S::kLoud, 5}, {S::kQuiet, 100}, {S::kLoud, 100}}, 0, {}},
        {"speech that comes back too briefly", {{S::kLoud, 100}, {S::kQuiet, 80}, {S::kLoud, 9}}, 0, {}},
        {"silence only", {{S::kQuiet, 300}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> audio = Make(c.stretches, c.noise);
        // Whole, in a capture's blocks, in odd sizes and nearly sample by sample: the cut
        // points must not depend on how the audio arrives.
        for (size_t piece : {audio.size(), size_t{1600}, size_t{1237}, size_t{160}, size_t{7}}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(CutsFedIn(audio, piece), c.cuts);
        }
    }
}

TEST(PauseCutter, PiecesOfAWholeRecordingCoverItInOrder) {
    using S = Stretch;
    const std::vector<int16_t> audio =
        Make({{S::kLoud, 100}, {S::kQuiet, 60}, {S::kLoud, 50}, {S::kQuiet, 100}, {S::kLoud, 20}, {S::kQuiet, 3}}, 0);
    const std::vector<std::span<const int16_t>> pieces = CutAtPauses(audio);
    // Two cuts give three pieces, which must follow one another in the recording with no gap, no
    // overlap and no empty piece.
    ASSERT_EQ(pieces.size(), 3u);
    const int16_t* next = audio.data();
    for (std::span<const int16_t> piece : pieces) {
        EXPECT_EQ(piece.data(), next);
        EXPECT_FALSE(piece.empty());
        next = piece.data() + piece.size();
    }
    EXPECT_EQ(next, audio.data() + audio.size());

    EXPECT_TRUE(CutAtPauses({}).empty());
    const std::vector<int16_t> sentence = Make({{S::kQuiet, 30}, {S::kLoud, 100}, {S::kQuiet, 30}}, 0);
    ASSERT_EQ(CutAtPauses(sentence).size(), 1u);
    EXPECT_EQ(CutAtPauses(sentence)[0].size(), sentence.size());
}

}  // namespace
}  // namespace speech
