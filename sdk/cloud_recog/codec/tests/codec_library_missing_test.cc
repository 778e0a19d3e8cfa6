// Codec libraries that are not there, from a folder whose run path holds nothing but the
// suite and kwo_sys: the engine code, the log lines, a retry at the next use, and a library
// put beside the suite being found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sdk/cloud_recog/codec/encode_machine.h"
#include "sdk/include/kwo_errors.h"
#include "sdk/include/kwo_sys.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The folder holding the running suite, found through /proc/self/exe. Libraries placed here are
// the ones these tests add or remove.
fs::path Folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Counts occurrences of `part` in `text`. Each search resumes one character after the last hit, so
// overlapping occurrences are counted too.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class MissingCodecLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes any opus library left beside the suite, so each test starts with opus missing.
        fs::remove(Folder() / "libvuopus.so");
        std::string config = "appKey=app,developerKey=dev,loglevel=5,logfilepath=" +
                             dir_.path().string() + ",authpath=" + dir_.path().string();
        ASSERT_EQ(kwo_init(config.c_str()), 0);
    }
    void TearDown() override {
        kwo_release();
        // Removes the copy that the second test puts in place.
        fs::remove(Folder() / "libvuopus.so");
    }
    std::string Log() { return testsupport::ReadFile(dir_ / "kwo_sdk.log"); }

    testsupport::TempDir dir_;
    // 3200 zero bytes, which is 1600 samples or 100 ms of pcm16k16bit audio, and well over the
    // 640-byte stream minimum.
    const std::string audio_ = std::string(3200, '\0');
};

TEST_F(MissingCodecLibrary, GivesTheCodecCodeAndLogsEachAttempt) {
    // The whole test depends on speex being absent from the suite's folder.
    ASSERT_FALSE(fs::exists(Folder() / "libvuspeex.so"));
    kwo::CodecInstance codecs;
    kwo::EncodeMachine machine(codecs);
    machine.SetUp({{"audioformat", "pcm16k16bit"}, {"encode", "speex"}});
    kwo::EncodedAudio out;
    EXPECT_EQ(machine.AppendEncodeStream(audio_.data(), audio_.size(), &out), KWO_ERR_CODEC);
    EXPECT_TRUE(out.bytes.empty());
    // The second attempt fails the same way, so a failed load is retried at each use rather than
    // remembered.
    EXPECT_EQ(machine.AppendEncodeStream(audio_.data(), audio_.size(), &out), KWO_ERR_CODEC);
    // Ending succeeds with nothing to flush, because neither append opened a stream.
    EXPECT_EQ(machine.EndEncodeStream(&out), 0) << "no stream was opened";

    char* pcm = nullptr;
    unsigned int len = 0;
    // Decoding without the library gives the codec's own code 4 and leaves the output null.
    EXPECT_EQ(codecs.GetCodec("speex")->Decode("\0\1x", 3, 16000, &pcm, &len), 4);
    EXPECT_EQ(pcm, nullptr);

    std::string log = Log();
    // One "load failed" line is expected per append, because each append tries the load again.
    EXPECT_EQ(Count(log, "[kwo_asr_cloud][AudioShareodecer::can_encode_stream_start] load "
                         "library libvuspeex.so failed"),
              2u)
        << log;
    EXPECT_EQ(Count(log, "[kwo_asr_cloud][AudioShareodecer::can_decode] load library "
                         "libvuspeex.so failed"),
              1u);
    // Each failed append logs the codec's code 4 under the machine's name.
    EXPECT_EQ(Count(log, "[kwo_asr_cloud][EncodeMachine::AppendEncodeStream] encode ret:4"), 2u);
}

TEST_F(MissingCodecLibrary, FoundOncePutBesideTheLibraryThatLoadsIt) {
    {
        kwo::CodecInstance codecs;
        kwo::EncodeMachine machine(codecs);
        machine.SetUp({{"audioformat", "pcm16k16bit"}, {"encode", "opus"}});
        kwo::EncodedAudio out;
        ASSERT_EQ(machine.AppendEncodeStream(audio_.data(), audio_.size(), &out), KWO_ERR_CODEC);
    }
    // Puts the library at VUOPUS_FILE beside the suite, where a new registry finds it and the load
    // logs success.
    fs::copy_file(VUOPUS_FILE, Folder() / "libvuopus.so");
    kwo::CodecInstance codecs;
    kwo::EncodeMachine machine(codecs);
    machine.SetUp({{"audioformat", "pcm16k16bit"}, {"encode", "opus"}});
    kwo::EncodedAudio out;
    EXPECT_EQ(machine.AppendEncodeStream(audio_.data(), audio_.size(), &out), 0);
    EXPECT_FALSE(out.bytes.empty());
    EXPECT_EQ(out.format, "opus");
    EXPECT_NE(Log().find("[kwo_asr_cloud][AudioShareodecer::can_encode_stream_start] load "
                         "library libvuopus.so success"),
              std::string::npos);
}

}  // namespace
