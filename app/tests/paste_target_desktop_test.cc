// The delivery's paste into real windows on a private X server: a real xterm (Shift+Insert,
// the text in PRIMARY) running a program that records what it reads, and a Qt editor that
// still receives exactly Ctrl+V.
#include "app/shell/text_delivery.h"
#include "platform/clipboard.h"
#include "platform/key_synthesizer.h"
#include "platform/profile_store.h"
#include "platform/x11/qt_primary_selection.h"
#include "app/tests/recording_xterm.h"
#include "platform/x11/tests/desktop_fixture.h"

#include <Qt>
#include <gtest/gtest.h>


namespace parlomo::x11::testing {
namespace {

constexpr char16_t kText[] = u"dictated into the window 42";
constexpr char kTextUtf8[] = "dictated into the window 42";

class PasteTargetTest : public ::testing::Test {
protected:
    testsupport::TempDir settings_dir_;
    std::unique_ptr<ProfileStore> profile_ = MakeProfileStore();
    std::unique_ptr<Clipboard> clipboard_ = CreateClipboard();
    std::unique_ptr<Clipboard> primary_ = CreatePrimarySelection();
    std::unique_ptr<KeySynthesizer> keys_ = CreateKeySynthesizer();
    TextDelivery delivery_{clipboard_.get(), keys_.get(), primary_.get(), profile_.get(),
                           (settings_dir_ / "custom.ini").string()};
};

TEST_F(PasteTargetTest, XtermReceivesTheTextThroughPrimary) {
    ASSERT_TRUE(primary_->SetText(u"an older selection"));
    RecordingXterm xterm;
    const WindowClass focused = keys_->FocusedWindowClass();
    EXPECT_EQ(focused.name, "XTerm");

    delivery_.Paste(kText);
    EXPECT_TRUE(PumpUntil([&] { return xterm.Typed() == kTextUtf8; })) << "xterm read: " << xterm.Typed();
    PumpFor(300ms);  // a second paste, or a stray control character, would show up by now
    EXPECT_EQ(xterm.Typed(), kTextUtf8);
}

TEST_F(PasteTargetTest, QtEditorStillReceivesExactlyCtrlV) {
    TextWindow window;
    delivery_.Paste(kText);
    EXPECT_TRUE(PumpUntil([&] { return window.Text() == kTextUtf8; })) << "window shows: " << window.Text();
    PumpFor(300ms);
    EXPECT_EQ(window.Text(), kTextUtf8);
    int v_presses = 0;
    for (const RecordedKey& k : window.Keys()) {
        EXPECT_NE(k.key, int(Qt::Key_Insert));
        if (k.key != Qt::Key_V) continue;
        ++v_presses;
        EXPECT_EQ(k.modifiers, int(Qt::ControlModifier));
    }
    EXPECT_EQ(v_presses, 1);
}

}  // namespace
}  // namespace parlomo::x11::testing
