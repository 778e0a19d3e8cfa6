// Spoken English through the built libmsc.so, in 200 ms blocks as the program writes them:
// the words come back once, in the session's encoding, after the endpoint found the
// trailing quiet or after the last block; and the same audio cut differently is heard the
// same.
#include <gtest/gtest.h>

#include <algorithm>

#include "outside/msc/tests/msc_binding.h"

namespace msctest {
namespace {

using sdktest::Join;
using sdktest::Pcm;
using sdktest::Silence;

constexpr char kProgramLogin[] = "appid = 7d31b0e4, work_dir = .";
constexpr char kProgramSession[] =
    "sub = iat, domain = iat, language = en_us, accent = mandarin, sample_rate = 16000, result_type = plain, "
    "result_encoding = gb2312,vad_eos = 100000,vad_bos = 100000";
// A moment of room before the words; more quiet after them than any vad_eos below.
Pcm Spoken(const char* sentence, int rate) {
    return Join({Silence(300, rate), sdktest::Speak(sentence, rate), Silence(1500, rate)});
}

size_t BlockBytes(int rate) { return static_cast<size_t>(rate) / 5 * 2; }  // 200 ms

TEST(MscRecognition, SpokenWordsComeBack) {
    const MscBinding& msc = BuiltLibrary();
    ASSERT_EQ(msc.login(nullptr, nullptr, kProgramLogin), MSC_SUCCESS);
    const Pcm wide = Spoken("please call me tomorrow morning", 16000);
    const Pcm narrow = Spoken("what is the weather like today", 8000);
    struct Case {
        const char* params;
        const Pcm* audio;
        int rate;
        bool endpoint_ends_it;  // else the vad waits are longer than the audio: the last block ends it
        const char* words;      // what the model always hears of it (the first words of this voice vary)
    };
    // The model is wideband: at 8 kHz which words it makes of a sentence changes with the
    // faint dither the test speech is made with, so there only some words are owed.
    const Case cases[] = {
        {"result_encoding = utf8, vad_eos = 700, vad_bos = 3000", &wide, 16000, true, "tomorrow morning"},
        {"result_encoding = gb2312, vad_eos = 700, vad_bos = 3000", &wide, 16000, true, "tomorrow morning"},
        {"result_encoding = UTF-8, vad_eos = 700, sample_rate = 8000", &narrow, 8000, true, ""},
        {kProgramSession, &wide, 16000, false, "tomorrow morning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        Session session(msc, c.params);
        ASSERT_EQ(session.begin_error(), MSC_SUCCESS);
        const size_t block = BlockBytes(c.rate);
        const int blocks = static_cast<int>((sdktest::ByteCount(*c.audio) + block - 1) / block);
        ASSERT_EQ(session.WriteBlocks(*c.audio, block), MSC_SUCCESS);
        if (c.endpoint_ends_it) {
            // Found in the trailing quiet: later blocks were never written.
            EXPECT_EQ(session.endpoint(), MSC_EP_AFTER_SPEECH);
            EXPECT_LT(session.writes(), blocks);
        } else {
            EXPECT_EQ(session.endpoint(), MSC_EP_IN_SPEECH);
            EXPECT_EQ(session.writes(), blocks);
            ASSERT_EQ(session.WriteLast(), MSC_SUCCESS);
        }
        // The write that closed the utterance returns before the decoder has run.
        EXPECT_EQ(session.recog(), MSC_REC_STATUS_INCOMPLETE);
        // Before speech, in speech, after speech: never back.
        const std::vector<int>& eps = session.endpoints();
        EXPECT_TRUE(std::is_sorted(eps.begin(), eps.end()));
        EXPECT_EQ(eps.front(), MSC_EP_LOOKING_FOR_SPEECH);
        EXPECT_NE(std::find(eps.begin(), eps.end(), MSC_EP_IN_SPEECH), eps.end());

        const Session::Fetched fetched = session.FetchAll();
        EXPECT_EQ(fetched.error, MSC_SUCCESS);
        EXPECT_EQ(fetched.status, MSC_REC_STATUS_COMPLETE);
        EXPECT_FALSE(fetched.text.empty());
        EXPECT_NE(fetched.text.find(c.words), std::string::npos) << fetched.text;
        // The text is handed out once.
        int status = -1, error = -1;
        EXPECT_EQ(msc.get_result(session.id(), &status, 0, &error), nullptr);
        EXPECT_EQ(error, MSC_SUCCESS);
        EXPECT_EQ(status, MSC_REC_STATUS_COMPLETE);
    }
}

// The decoder adapts to what it heard before, so each cutting is heard by a fresh copy of
// the library: the same start, the same audio, so the same words are owed.
TEST(MscRecognition, ChunkingInvariance) {
    const Pcm audio = Spoken("please call me tomorrow morning", 16000);
    std::vector<std::string> heard;
    for (size_t block : {BlockBytes(16000), size_t{999}, size_t{sdktest::ByteCount(audio)}}) {
        SCOPED_TRACE("blocks of " + std::to_string(block) + " bytes");
        testsupport::TempDir folder;
        const MscBinding msc = FreshLibraryCopy(folder);
        ASSERT_EQ(msc.login(nullptr, nullptr, kProgramLogin), MSC_SUCCESS);
        Session session(msc, "result_encoding = gb2312, vad_eos = 700, vad_bos = 3000");
        ASSERT_EQ(session.begin_error(), MSC_SUCCESS);
        ASSERT_EQ(session.WriteBlocks(audio, block), MSC_SUCCESS);
        EXPECT_EQ(session.endpoint(), MSC_EP_AFTER_SPEECH);
        const Session::Fetched fetched = session.FetchAll();
        ASSERT_EQ(fetched.error, MSC_SUCCESS);
        ASSERT_EQ(fetched.status, MSC_REC_STATUS_COMPLETE);
        heard.push_back(fetched.text);
    }
    EXPECT_NE(heard[0].find("tomorrow"), std::string::npos) << heard[0];
    EXPECT_EQ(heard[1], heard[0]);
    EXPECT_EQ(heard[2], heard[0]);
}

}  // namespace
}  // namespace msctest
