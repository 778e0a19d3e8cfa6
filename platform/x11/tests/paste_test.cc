// The synthesized paste against a real X server and a real editor window: the text on the
// clipboard arrives exactly once, as Ctrl+V, even while the user still holds a modifier.
#include "platform/clipboard.h"
#include "platform/key_synthesizer.h"
#include "platform/x11/tests/desktop_fixture.h"

#include <Qt>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace parlomo::x11::testing {
namespace {

constexpr char16_t kText[] = u"paste \u00e9 \U0001F600 done";
constexpr char kTextUtf8[] = "paste \xc3\xa9 \xf0\x9f\x98\x80 done";

struct HeldModifier {
    const char* name;
    const char* xdotool_key;  // empty: nothing held
};

void PrintTo(const HeldModifier& held, std::ostream* out) { *out << held.name; }

class PasteTest : public ::testing::TestWithParam<HeldModifier> {};

TEST_P(PasteTest, TextArrivesOnceAsCtrlV) {
    TextWindow window;
    auto clipboard = CreateClipboard();
    ASSERT_TRUE(clipboard->SetText(kText));
    const std::string held = GetParam().xdotool_key;
    if (!held.empty()) Xdotool({"keydown", held});

    // The paste is sent from a worker, as the delivering worker does; the clipboard is
    // served by this (UI) thread meanwhile.
    auto keys = CreateKeySynthesizer();
    bool sent = false;
    std::thread worker([&] { sent = keys->SendPaste(); });
    worker.join();
    ASSERT_TRUE(sent);

    EXPECT_TRUE(PumpUntil([&] { return window.Text() == kTextUtf8; })) << "window shows: " << window.Text();
    PumpFor(300ms);  // a second paste would show up by now
    EXPECT_EQ(window.Text(), kTextUtf8);

    int v_presses = 0;
    for (const RecordedKey& k : window.Keys()) {
        if (k.key != Qt::Key_V) continue;
        ++v_presses;
        EXPECT_EQ(k.modifiers, int(Qt::ControlModifier)) << "V arrived with other modifiers";
    }
    EXPECT_EQ(v_presses, 1);
    if (!held.empty()) Xdotool({"keyup", held});
}

INSTANTIATE_TEST_SUITE_P(Modifiers, PasteTest,
                         ::testing::Values(HeldModifier{"nothing_held", ""}, HeldModifier{"ctrl_held", "ctrl"},
                                           HeldModifier{"shift_held", "shift"}, HeldModifier{"alt_held", "alt"},
                                           HeldModifier{"super_held", "super"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasteFailureTest, NoDisplayIsReportedNotIgnored) {
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":9999", 1);
    auto keys = CreateKeySynthesizer();
    const bool sent = keys->SendPaste();
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(sent);
}

}  // namespace
}  // namespace parlomo::x11::testing
