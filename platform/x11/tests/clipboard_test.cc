// The clipboard against a real X server: what this program puts on the CLIPBOARD
// selection is what another program (xclip) reads, and the other way round.
#include "platform/clipboard.h"
#include "platform/x11/tests/desktop_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace parlomo::x11::testing {
namespace {

struct ClipboardCase {
    const char* name;
    std::u16string text;
    std::string utf8;
};

void PrintTo(const ClipboardCase& c, std::ostream* out) { *out << c.name; }

class ClipboardTest : public ::testing::TestWithParam<ClipboardCase> {};

TEST_P(ClipboardTest, AnotherProgramReadsWhatWasSet) {
    auto clipboard = CreateClipboard();
    ASSERT_TRUE(clipboard->SetText(GetParam().text));

    std::u16string back;
    ASSERT_TRUE(clipboard->GetText(&back));
    EXPECT_EQ(back, GetParam().text);

    std::string read;
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-o"}, &read), 0);
    EXPECT_EQ(read, GetParam().utf8);
    // Still served on a later request: the text does not go away after one reader.
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-o"}, &read), 0);
    EXPECT_EQ(read, GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ClipboardTest,
    ::testing::Values(ClipboardCase{"ascii", u"hello world", "hello world"},
                      ClipboardCase{"latin_and_cjk", u"h\u00e9llo \u4f60\u597d", "h\xc3\xa9llo \xe4\xbd\xa0\xe5\xa5\xbd"},
                      ClipboardCase{"outside_bmp", u"smile \U0001F600 clef \U0001D11E", "smile \xf0\x9f\x98\x80 clef \xf0\x9d\x84\x9e"},
                      ClipboardCase{"multiline", u"line one\nline two\n", "line one\nline two\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClipboardReadTest, ReadsTextThatAnotherProgramOwns) {
    // xclip keeps serving in the background until something else takes the clipboard.
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-i"}, nullptr, "from xclip \xf0\x9f\x98\x80"), 0);
    auto clipboard = CreateClipboard();
    std::u16string text;
    ASSERT_TRUE(PumpUntil([&] { return clipboard->GetText(&text) && !text.empty(); }));
    EXPECT_EQ(text, u"from xclip \U0001F600");
    // Taking it back ends the background xclip.
    ASSERT_TRUE(clipboard->SetText(u"ours again"));
}

TEST(ClipboardReadTest, TellsOnceWhenAnotherProgramFirstReadsTheText) {
    auto clipboard = CreateClipboard();
    int reads = 0;
    ASSERT_TRUE(clipboard->SetText(u"watched", [&reads] { ++reads; }));
    std::u16string own;
    ASSERT_TRUE(clipboard->GetText(&own));
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(reads, 0) << "this program's own reads do not count";

    std::string read;
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-o"}, &read), 0);
    ASSERT_EQ(read, "watched");
    EXPECT_TRUE(PumpUntil([&] { return reads == 1; }));
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-o"}, &read), 0);
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(reads, 1) << "told once";

    // Replaced before anybody read it: never told.
    int replaced_reads = 0;
    ASSERT_TRUE(clipboard->SetText(u"replaced", [&replaced_reads] { ++replaced_reads; }));
    ASSERT_TRUE(clipboard->SetText(u"newer"));
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-o"}, &read), 0);
    ASSERT_EQ(read, "newer");
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(replaced_reads, 0);
}

TEST(ClipboardThreadTest, RefusesCallsOutsideTheUiThread) {
    auto clipboard = CreateClipboard();
    ASSERT_TRUE(clipboard->SetText(u"kept"));
    bool set_result = true, get_result = true;
    std::thread worker([&] {
        std::u16string text;
        set_result = clipboard->SetText(u"from a worker");
        get_result = clipboard->GetText(&text);
    });
    worker.join();
    EXPECT_FALSE(set_result);
    EXPECT_FALSE(get_result);
    std::string read;
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-o"}, &read), 0);
    EXPECT_EQ(read, "kept");
}

}  // namespace
}  // namespace parlomo::x11::testing
