// The clipboard against a real X server: what this program puts on the CLIPBOARD
// selection is what another program (xclip) reads, and the other way round; what another
// program offered is saved and offered again in the same forms with the same bytes.
#include "platform/clipboard.h"
#include "platform/x11/qt_primary_selection.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "platform/x11/tests/selection_owner_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <csignal>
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

    // A question about the forms offered is not a read of the text.
    int asked = 0;
    ASSERT_TRUE(clipboard->SetText(u"asked about", [&asked] { ++asked; }));
    std::string targets;
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}, &targets), 0);
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(asked, 0) << "told for the TARGETS question";
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-o"}, &read), 0);
    EXPECT_TRUE(PumpUntil([&] { return asked == 1; }));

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

struct ForeignContent {
    const char* name;
    std::string type;
    std::string bytes;
};

void PrintTo(const ForeignContent& c, std::ostream* out) { *out << c.name; }

// Bytes no text conversion would leave alone, and more of them than one X request holds
// (both sides then hand them over in pieces).
std::string LargeBinary() {
    std::string bytes(3 << 20, '\0');
    unsigned state = 12345;
    for (char& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<char>(state >> 23);
    }
    return bytes;
}

class ForeignContentTest : public ::testing::TestWithParam<ForeignContent> {};

TEST_P(ForeignContentTest, IsOfferedAgainWithTheSameBytes) {
    const ForeignContent& c = GetParam();
    ForeignOwner owner("clipboard", c.type, c.bytes);
    ASSERT_TRUE(owner.owns());
    auto clipboard = CreateClipboard();
    EXPECT_FALSE(clipboard->HoldsOwnWrite());
    ClipboardContent saved;
    ASSERT_TRUE(clipboard->Save(&saved));
    ASSERT_EQ(saved.forms.size(), 1u) << "only the content, no pseudo-forms";
    EXPECT_EQ(saved.forms[0].type, c.type);
    EXPECT_TRUE(saved.forms[0].bytes == c.bytes) << saved.forms[0].bytes.size() << " bytes saved";

    ASSERT_TRUE(clipboard->SetText(u"dictated"));
    EXPECT_TRUE(clipboard->HoldsOwnWrite());
    EXPECT_FALSE(ReadForm("clipboard", c.type) == c.bytes) << "still offered beside the text";
    ASSERT_TRUE(clipboard->Restore(saved));
    EXPECT_TRUE(clipboard->HoldsOwnWrite());
    const std::string back = ReadForm("clipboard", c.type);
    EXPECT_TRUE(back == c.bytes) << back.size() << " bytes offered again";
}

INSTANTIATE_TEST_SUITE_P(Forms, ForeignContentTest,
                         ::testing::Values(ForeignContent{"picture", "image/png", PngBytes()},
                                           ForeignContent{"large_binary", "application/x-parlomo-blob", LargeBinary()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClipboardKeepTest, EveryFormComesBackAsItWasSaved) {
    auto clipboard = CreateClipboard();
    const ClipboardContent content{{{"text/plain", "plain \xc3\xa9"},
                                    {"text/html", "<b>bold</b> \xc3\xa9"},
                                    {"image/png", PngBytes()},
                                    {"application/x-parlomo-test", std::string("\0\1\2\xff", 4)}}};
    ASSERT_TRUE(clipboard->Restore(content));
    for (const ClipboardContent::Form& form : content.forms) {
        SCOPED_TRACE(form.type);
        EXPECT_EQ(ReadForm("clipboard", form.type), form.bytes);
    }
    std::string targets = ReadForm("clipboard", "TARGETS");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << "text readers find the text: " << targets;

    // Saving what this program itself offers, and putting that back, changes nothing.
    ClipboardContent own;
    ASSERT_TRUE(clipboard->Save(&own));
    EXPECT_EQ(own, content);
    ASSERT_TRUE(clipboard->SetText(u"between"));
    ASSERT_TRUE(clipboard->Restore(own));
    for (const ClipboardContent::Form& form : content.forms) EXPECT_EQ(ReadForm("clipboard", form.type), form.bytes);
}

TEST(ClipboardKeepTest, AnEmptyClipboardSavesEmptyAndIsEmptiedAgain) {
    auto clipboard = CreateClipboard();
    ASSERT_TRUE(clipboard->Restore(ClipboardContent{}));
    ClipboardContent saved{{{"text/plain", "left over"}}};
    ASSERT_TRUE(clipboard->Save(&saved));
    EXPECT_TRUE(saved.forms.empty());
    ASSERT_TRUE(clipboard->SetText(u"dictated"));
    ASSERT_TRUE(clipboard->Restore(saved));
    EXPECT_FALSE(clipboard->HoldsOwnWrite());
    std::string read;
    EXPECT_NE(RunPumping({"xclip", "-selection", "clipboard", "-o"}, &read), 0) << "still offered: " << read;
}

TEST(ClipboardKeepTest, AnotherProgramsCopyEndsTheHold) {
    ForeignOwner earlier("clipboard", "UTF8_STRING", "earlier");  // brings Qt's time up to date
    ASSERT_TRUE(earlier.owns());
    auto clipboard = CreateClipboard();
    ASSERT_TRUE(clipboard->SetText(u"dictated"));
    ASSERT_TRUE(clipboard->HoldsOwnWrite());
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-i"}, nullptr, "copied by the user"), 0);
    ASSERT_TRUE(PumpUntil([] { return ReadForm("clipboard", "UTF8_STRING") == "copied by the user"; }));
    EXPECT_FALSE(clipboard->HoldsOwnWrite());
    // Qt takes the clipboard with the time of the last event it handled: it has to have
    // heard of the copy before it writes again.
    ASSERT_TRUE(PumpUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));
    // And a write of this program's own through another object ends it too.
    ASSERT_TRUE(clipboard->SetText(u"dictated again"));
    auto other = CreateClipboard();
    ASSERT_TRUE(other->SetText(u"from elsewhere in the program"));
    EXPECT_FALSE(clipboard->HoldsOwnWrite());
    // What another part of this program offers is saved without asking this busy thread.
    ClipboardContent saved;
    ASSERT_TRUE(clipboard->Save(&saved));
    EXPECT_EQ(saved, (ClipboardContent{{{"text/plain", "from elsewhere in the program"}}}));
}

TEST(ClipboardKeepTest, AnOwnerThatDoesNotAnswerIsNotWaitedFor) {
    ForeignOwner owner("clipboard", "text/plain", "held by a hung program");
    ASSERT_TRUE(owner.owns());
    ASSERT_EQ(kill(owner.pid(), SIGSTOP), 0);
    auto clipboard = CreateClipboard();
    ClipboardContent saved;
    EXPECT_FALSE(clipboard->Save(&saved));
    ASSERT_EQ(kill(owner.pid(), SIGCONT), 0);
}

// Another program decides what it answers, how big and how slowly: each form is bounded by
// size before it is read whole and by time, and a clipboard a password manager marked
// secret is not kept at all. (The suite's time-out is what catches an unbounded wait.)
TEST(ClipboardKeepTest, AHostileOwnerIsBoundedBySizeAndTime) {
    const ClipboardContent text_only{{{"text/plain", "kept text"}}};
    struct {
        const char* mode;
        bool saved;
        ClipboardContent content;
    } cases[] = {
        {"no-answer", false, {}},
        {"mute-form", false, {}},
        {"drip", false, {}},
        {"huge-announced", true, text_only},
        {"huge-pieces", true, text_only},
        {"huge-whole", true, text_only},
        {"secret", true, {}},
        {"not-secret", true, {{{"text/plain", "kept text"}, {"text/html", "<b>x</b>"}}}},
        {"bad-targets", true, text_only},
    };
    auto clipboard = CreateClipboard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        HostileOwner owner(c.mode);
        ASSERT_TRUE(owner.owns());
        ClipboardContent saved{{{"text/plain", "left over"}}};
        EXPECT_EQ(clipboard->Save(&saved), c.saved);
        if (c.saved) {
            EXPECT_EQ(saved, c.content);
        }
    }
}

TEST(ClipboardKeepTest, PrimarySelectionIsKeptTheSameWay) {
    ForeignOwner owner("primary", "UTF8_STRING", "selected in a terminal");
    ASSERT_TRUE(owner.owns());
    auto primary = CreatePrimarySelection();
    ClipboardContent saved;
    ASSERT_TRUE(primary->Save(&saved));
    ASSERT_EQ(saved.forms.size(), 1u);
    EXPECT_EQ(saved.forms[0], (ClipboardContent::Form{"text/plain", "selected in a terminal"}));
    int reads = 0;
    ASSERT_TRUE(primary->SetText(u"dictated", [&reads] { ++reads; }));
    EXPECT_EQ(ReadForm("primary", "UTF8_STRING"), "dictated");
    EXPECT_TRUE(PumpUntil([&] { return reads == 1; })) << "a read of PRIMARY is told as well";
    ASSERT_TRUE(primary->Restore(saved));
    EXPECT_EQ(ReadForm("primary", "UTF8_STRING"), "selected in a terminal");
}

}  // namespace
}  // namespace parlomo::x11::testing
