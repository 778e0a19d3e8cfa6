// The delivery's paste into real windows on a private X server: a real xterm (Shift+Insert,
// the text in PRIMARY) running a program that records what it reads, and a Qt editor that
// still receives exactly Ctrl+V.
#include "app/shell/text_delivery.h"
#include "platform/clipboard.h"
#include "platform/key_synthesizer.h"
#include "platform/profile_store.h"
#include "platform/x11/qt_primary_selection.h"
#include "platform/x11/tests/desktop_fixture.h"

#include <Qt>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace parlomo::x11::testing {
namespace {

constexpr char16_t kText[] = u"dictated into the window 42";
constexpr char kTextUtf8[] = "dictated into the window 42";

// An xterm whose shell records the bytes it reads, raw (no line editing, no echo), into
// a file. Has the keyboard focus once the constructor returns.
class RecordingXterm {
public:
    RecordingXterm() {
        const std::string record = (dir_ / "typed").string();
        // The recorder says it is ready only once the terminal is raw: bytes that came
        // earlier would wait in the line editor for an end of line.
        process_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
            "xterm", "-T", kTitle, "-e", "sh", "-c", "stty raw -echo && : > \"$0.ready\" && exec cat > \"$0\"",
            record});
        if (!PumpUntil([&] { return std::filesystem::exists(record + ".ready"); }, 20s))
            throw std::runtime_error("xterm's recorder did not start");
        std::string id;
        if (RunPumping({"xdotool", "search", "--name", kTitle}, &id) != 0 || id.empty())
            throw std::runtime_error("xterm's window was not found");
        id = id.substr(0, id.find('\n'));
        const bool focused = PumpUntil([&] {
            std::string name;
            RunPumping({"xdotool", "windowfocus", id});
            return RunPumping({"xdotool", "getwindowfocus", "getwindowname"}, &name) == 0 &&
                   name.find(kTitle) != std::string::npos;
        });
        if (!focused) throw std::runtime_error("xterm did not get the keyboard focus");
    }
    std::string Typed() const {
        std::error_code ec;
        if (!std::filesystem::exists(dir_ / "typed", ec)) return {};
        return testsupport::ReadFile(dir_ / "typed");
    }

private:
    static constexpr char kTitle[] = "Parlomo test terminal";
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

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
    std::u16string on_clipboard;
    ASSERT_TRUE(clipboard_->GetText(&on_clipboard));
    EXPECT_EQ(on_clipboard, kText);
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
