// The user's clipboard kept across a dictation paste, on a private X server: what another
// program (xclip) offered before the paste is offered again, in the same forms with the same
// bytes, once a real target window (a Qt editor, an xterm) has read the pasted text; a copy
// made in between is left alone; the switch in custom.ini turns the keeping off.
#include "app/shell/clipboard_keeper.h"
#include "app/shell/text_delivery.h"
#include "app/tests/recording_xterm.h"
#include "platform/clipboard.h"
#include "platform/key_synthesizer.h"
#include "platform/profile_store.h"
#include "platform/x11/fakes/fake_key_synthesizer.h"
#include "platform/x11/qt_primary_selection.h"
#include "platform/x11/tests/desktop_fixture.h"
#include "platform/x11/tests/selection_owner_fixture.h"
#include "ui/manual_timer_service.h"

#include <gtest/gtest.h>

namespace parlomo::x11::testing {
namespace {

constexpr char16_t kText[] = u"dictated words 7";
constexpr char kTextUtf8[] = "dictated words 7";
constexpr char kEarlier[] = "the user's earlier text \xc3\xa9";

class ClipboardKeepingTest : public ::testing::Test {
protected:
    std::string SettingsPath() const { return (settings_dir_ / "custom.ini").string(); }
    TextDelivery MakeDelivery(KeySynthesizer* keys, ui::TimerService* timers = nullptr) {
        return TextDelivery(clipboard_.get(), keys, primary_.get(), profile_.get(), SettingsPath(), timers);
    }

    // What the clipboard offers, read by this program (a read that is not a target's).
    std::u16string OwnRead() {
        std::u16string text;
        EXPECT_TRUE(clipboard_->GetText(&text));
        return text;
    }

    testsupport::TempDir settings_dir_;
    std::unique_ptr<ProfileStore> profile_ = MakeProfileStore();
    std::unique_ptr<Clipboard> clipboard_ = CreateClipboard();
    std::unique_ptr<Clipboard> primary_ = CreatePrimarySelection();
    std::unique_ptr<KeySynthesizer> keys_ = CreateKeySynthesizer();
};

TEST_F(ClipboardKeepingTest, EarlierTextIsBackOnceTheEditorHasReadTheWords) {
    TextWindow window;
    ForeignOwner owner("clipboard", "UTF8_STRING", kEarlier);
    ASSERT_TRUE(owner.owns());
    ui::ManualTimerService timers;
    TextDelivery delivery = MakeDelivery(keys_.get(), &timers);
    bool read = false;
    delivery.Paste(kText, [&read] { read = true; });
    ASSERT_TRUE(PumpUntil([&] { return window.Text() == kTextUtf8; })) << "window shows: " << window.Text();
    ASSERT_TRUE(PumpUntil([&] { return read; })) << "the editor's read was not told";
    EXPECT_TRUE(delivery.PutBackDue());

    // The read, not the time limit, brings the put-back: a short settling time after it.
    timers.Advance(ClipboardKeeper::kAfterReadMs - 1);
    EXPECT_TRUE(delivery.PutBackDue());
    EXPECT_EQ(ReadForm("clipboard", "UTF8_STRING"), kTextUtf8);
    timers.Advance(1);
    EXPECT_FALSE(delivery.PutBackDue());
    EXPECT_EQ(ReadForm("clipboard", "UTF8_STRING"), kEarlier);
    EXPECT_EQ(window.Text(), kTextUtf8) << "the editor pasted once";
}

TEST_F(ClipboardKeepingTest, AnotherProgramsPictureIsOfferedAgainWithTheSameBytes) {
    TextWindow window;
    const std::string png = PngBytes();
    ForeignOwner owner("clipboard", "image/png", png);
    ASSERT_TRUE(owner.owns());
    TextDelivery delivery = MakeDelivery(keys_.get());  // Qt's timers: the real sequence
    delivery.Paste(kText);
    ASSERT_TRUE(PumpUntil([&] { return window.Text() == kTextUtf8; })) << "window shows: " << window.Text();
    ASSERT_TRUE(PumpUntil([&] { return !delivery.PutBackDue(); }, 30s));
    EXPECT_EQ(ReadForm("clipboard", "image/png"), png);
    EXPECT_NE(ReadForm("clipboard", "TARGETS").find("image/png"), std::string::npos);
}

TEST_F(ClipboardKeepingTest, XtermPasteGivesBackBothSelections) {
    RecordingXterm xterm;
    ForeignOwner clipboard_owner("clipboard", "UTF8_STRING", kEarlier);
    ForeignOwner primary_owner("primary", "UTF8_STRING", "selected earlier");
    ASSERT_TRUE(clipboard_owner.owns());
    ASSERT_TRUE(primary_owner.owns());
    TextDelivery delivery = MakeDelivery(keys_.get());
    delivery.Paste(kText);
    ASSERT_TRUE(PumpUntil([&] { return xterm.Typed() == kTextUtf8; })) << "xterm read: " << xterm.Typed();
    ASSERT_TRUE(PumpUntil([&] { return !delivery.PutBackDue(); }, 30s));
    EXPECT_EQ(ReadForm("primary", "UTF8_STRING"), "selected earlier");
    EXPECT_EQ(ReadForm("clipboard", "UTF8_STRING"), kEarlier);
    EXPECT_EQ(xterm.Typed(), kTextUtf8);
}

// Nobody reads (the keys go nowhere): the words were not delivered, so past the time limit
// they stay on the clipboard for the user to paste, and what was there before is given up.
// A copy the user made in between stays too.
TEST_F(ClipboardKeepingTest, UnreadWordsStayOnTheClipboardPastTheTimeLimit) {
    fakes::FakeKeySynthesizer no_target;
    ui::ManualTimerService timers;
    TextDelivery delivery = MakeDelivery(&no_target, &timers);

    ForeignOwner owner("clipboard", "UTF8_STRING", kEarlier);
    ASSERT_TRUE(owner.owns());
    delivery.Paste(kText);
    EXPECT_EQ(OwnRead(), kText);
    timers.Advance(ClipboardKeeper::kPutBackLimitMs - 1);
    EXPECT_TRUE(delivery.PutBackDue());
    timers.Advance(1);
    EXPECT_FALSE(delivery.PutBackDue());
    EXPECT_EQ(ReadForm("clipboard", "UTF8_STRING"), kTextUtf8);
    timers.Advance(ClipboardKeeper::kAfterReadMs);  // that late read brings nothing back
    EXPECT_EQ(ReadForm("clipboard", "UTF8_STRING"), kTextUtf8);

    delivery.Paste(kText);
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-i"}, nullptr, "copied meanwhile"), 0);
    ASSERT_TRUE(PumpUntil([] { return ReadForm("clipboard", "UTF8_STRING") == "copied meanwhile"; }));
    timers.Advance(ClipboardKeeper::kPutBackLimitMs);
    EXPECT_FALSE(delivery.PutBackDue());
    EXPECT_EQ(ReadForm("clipboard", "UTF8_STRING"), "copied meanwhile");
}

// A second dictation before the first one's put-back keeps what the user had, not the
// first dictation's words; an empty clipboard is left empty. (The reads here are xclip's,
// standing in for the target window.)
TEST_F(ClipboardKeepingTest, BackToBackPastesKeepTheUsersContentAndEmptyStaysEmpty) {
    fakes::FakeKeySynthesizer no_target;
    ui::ManualTimerService timers;
    TextDelivery delivery = MakeDelivery(&no_target, &timers);
    {
        ForeignOwner owner("clipboard", "UTF8_STRING", kEarlier);
        ASSERT_TRUE(owner.owns());
        delivery.Paste(u"first");
        delivery.Paste(u"second");
        EXPECT_EQ(ReadForm("clipboard", "UTF8_STRING"), "second");
        timers.Advance(ClipboardKeeper::kAfterReadMs);
        EXPECT_EQ(ReadForm("clipboard", "UTF8_STRING"), kEarlier);
    }
    ASSERT_TRUE(clipboard_->Restore(ClipboardContent{}));  // nothing on the clipboard
    delivery.Paste(kText);
    EXPECT_EQ(ReadForm("clipboard", "UTF8_STRING"), kTextUtf8);
    timers.Advance(ClipboardKeeper::kAfterReadMs - 1);
    EXPECT_TRUE(delivery.PutBackDue());
    timers.Advance(1);
    EXPECT_FALSE(delivery.PutBackDue());
    std::string left;
    EXPECT_NE(RunPumping({"xclip", "-selection", "clipboard", "-o"}, &left), 0) << "still offered: " << left;
}

TEST_F(ClipboardKeepingTest, SwitchedOffTheWordsStayOnTheClipboard) {
    testsupport::WriteFile(SettingsPath(), "[Clipboard]\nkeep=0\n");
    TextWindow window;
    ForeignOwner owner("clipboard", "UTF8_STRING", kEarlier);
    ASSERT_TRUE(owner.owns());
    ui::ManualTimerService timers;
    TextDelivery delivery = MakeDelivery(keys_.get(), &timers);
    delivery.Paste(kText);
    ASSERT_TRUE(PumpUntil([&] { return window.Text() == kTextUtf8; })) << "window shows: " << window.Text();
    EXPECT_FALSE(delivery.PutBackDue());
    timers.Advance(ClipboardKeeper::kPutBackLimitMs);
    EXPECT_EQ(ReadForm("clipboard", "UTF8_STRING"), kTextUtf8);
}

}  // namespace
}  // namespace parlomo::x11::testing
