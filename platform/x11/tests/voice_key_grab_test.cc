// The voice-key grab against a real X server: xdotool types into a real editor window that
// has the focus; the mouse's Ctrl combinations reach the callback and never the window,
// everything else reaches the window and never the callback.
#include "platform/voice_key_grab.h"
#include "platform/x11/tests/desktop_fixture.h"

#include <QCoreApplication>
#include <QThread>
#include <Qt>
#include <gtest/gtest.h>

#include <cstdlib>

// Last: Xlib's macros (None, Bool, ...) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace parlomo::x11::testing {
namespace {

constexpr int kCtrl = int(Qt::ControlModifier);

class VoiceKeyGrabTest : public ::testing::Test {
protected:
    void StartGrab() {
        GrabResult result = grab_->Start([this](VoiceKey key) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            received_.push_back(key);
        });
        ASSERT_TRUE(result.ok) << result.message;
    }
    // Types a plain key as a marker and waits until the window has it: every key sent
    // before it has been dealt with by then.
    void SyncWithWindow(const char* marker, int qt_key) {
        Xdotool({"key", marker});
        ASSERT_TRUE(PumpUntil([&] { return window_.Received(qt_key, 0); })) << "marker " << marker << " missing";
        PumpFor(100ms);  // let a grabbed key-down still in the socket reach the callback
    }
    // True when the window got any of the mouse's keys with Control held.
    bool WindowGotAVoiceKey() const {
        for (int key : {Qt::Key_Slash, Qt::Key_Backslash, Qt::Key_BracketLeft, Qt::Key_BracketRight, Qt::Key_0,
                        Qt::Key_1, Qt::Key_2}) {
            if (window_.Received(key, kCtrl)) return true;
        }
        return false;
    }

    TextWindow window_;
    std::unique_ptr<VoiceKeyGrab> grab_ = CreateVoiceKeyGrab();
    std::vector<VoiceKey> received_;
};

TEST_F(VoiceKeyGrabTest, CtrlBackslashReachesCallbackAndNotTheWindow) {
    StartGrab();
    Xdotool({"key", "ctrl+backslash"});
    ASSERT_TRUE(PumpUntil([&] { return !received_.empty(); }));
    Xdotool({"key", "backslash"});  // the plain key is not the mouse's and passes on
    ASSERT_TRUE(PumpUntil([&] { return window_.Received(Qt::Key_Backslash, 0); }));
    EXPECT_EQ(received_, std::vector<VoiceKey>{VoiceKey::CtrlBackslash});
    EXPECT_FALSE(window_.Received(Qt::Key_Backslash, kCtrl));
    EXPECT_EQ(window_.Text(), "\\");
}

TEST_F(VoiceKeyGrabTest, AllSevenCombinationsArriveInOrder) {
    StartGrab();
    Xdotool({"key", "ctrl+slash", "ctrl+backslash", "ctrl+bracketleft", "ctrl+bracketright", "ctrl+0", "ctrl+1",
             "ctrl+2"});
    ASSERT_TRUE(PumpUntil([&] { return received_.size() >= 7; }));
    SyncWithWindow("x", Qt::Key_X);
    EXPECT_EQ(received_, std::vector<VoiceKey>(kAllVoiceKeys.begin(), kAllVoiceKeys.end()));
    EXPECT_FALSE(WindowGotAVoiceKey());
}

TEST_F(VoiceKeyGrabTest, LockKeysDoNotHideTheCombination) {
    StartGrab();
    const std::vector<std::vector<std::string>> lock_sets = {{"Num_Lock"}, {"Caps_Lock"}, {"Num_Lock", "Caps_Lock"}};
    for (const auto& locks : lock_sets) {
        SCOPED_TRACE(locks.size() == 2 ? "both locks" : locks[0]);
        received_.clear();
        std::vector<std::string> toggle{"key"};
        toggle.insert(toggle.end(), locks.begin(), locks.end());
        Xdotool(toggle);  // on
        Xdotool({"key", "ctrl+backslash"});
        EXPECT_TRUE(PumpUntil([&] { return !received_.empty(); }));
        Xdotool(toggle);  // off again
        EXPECT_EQ(received_, std::vector<VoiceKey>{VoiceKey::CtrlBackslash});
    }
    EXPECT_FALSE(WindowGotAVoiceKey());
}

TEST_F(VoiceKeyGrabTest, OtherKeysPassThroughUnseen) {
    StartGrab();
    Xdotool({"key", "ctrl+shift+backslash", "ctrl+alt+backslash", "ctrl+3", "0", "1", "2", "slash",
             "bracketleft", "shift+ctrl+2"});
    SyncWithWindow("x", Qt::Key_X);
    EXPECT_TRUE(received_.empty());
    EXPECT_TRUE(window_.Received(Qt::Key_3, kCtrl));
    EXPECT_TRUE(window_.Received(Qt::Key_0, 0));
    EXPECT_TRUE(window_.Received(Qt::Key_2, 0));
    EXPECT_TRUE(window_.Received(Qt::Key_Slash, 0));
    EXPECT_EQ(window_.Text(), "012/[x");
}

TEST_F(VoiceKeyGrabTest, EveryRepeatedKeyDownIsReported) {
    StartGrab();
    // Separate key-downs, as a held key sends them with detectable auto-repeat off.
    Xdotool({"key", "--repeat", "3", "--delay", "30", "ctrl+backslash"});
    ASSERT_TRUE(PumpUntil([&] { return received_.size() >= 3; }));
    // Auto-repeat of a key that stays down.
    Xdotool({"keydown", "ctrl+bracketleft"});
    PumpFor(1500ms);
    Xdotool({"keyup", "ctrl+bracketleft"});
    SyncWithWindow("x", Qt::Key_X);
    ASSERT_GE(received_.size(), 5u) << "auto-repeat did not report more key-downs";
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(received_[i], VoiceKey::CtrlBackslash);
    for (size_t i = 3; i < received_.size(); ++i) EXPECT_EQ(received_[i], VoiceKey::CtrlBracketLeft);
    EXPECT_FALSE(WindowGotAVoiceKey());
}

TEST_F(VoiceKeyGrabTest, StopGivesTheCombinationsBack) {
    StartGrab();
    grab_->Stop();
    Xdotool({"key", "ctrl+backslash"});
    ASSERT_TRUE(PumpUntil([&] { return window_.Received(Qt::Key_Backslash, kCtrl); }));
    EXPECT_TRUE(received_.empty());
}

TEST_F(VoiceKeyGrabTest, KeysTypedWhileTheVoiceKeyIsDownReachTheWindow) {
    StartGrab();
    Xdotool({"keydown", "ctrl+backslash"});
    ASSERT_TRUE(PumpUntil([&] { return !received_.empty(); }));
    Xdotool({"keyup", "ctrl"});
    Xdotool({"key", "a", "b"});
    Xdotool({"keyup", "backslash"});
    EXPECT_TRUE(PumpUntil([&] { return window_.Text() == "ab"; })) << "window shows: " << window_.Text();
    EXPECT_EQ(received_.front(), VoiceKey::CtrlBackslash);
}

TEST_F(VoiceKeyGrabTest, CallbackMayStopTheGrab) {
    grab_->Start([this](VoiceKey key) {
        received_.push_back(key);
        grab_->Stop();
    });
    Xdotool({"key", "ctrl+backslash", "ctrl+bracketleft"});
    ASSERT_TRUE(PumpUntil([&] { return window_.Received(Qt::Key_BracketLeft, kCtrl); }));
    EXPECT_EQ(received_, std::vector<VoiceKey>{VoiceKey::CtrlBackslash});
}

TEST_F(VoiceKeyGrabTest, SecondGrabberFailsCleanly) {
    StartGrab();
    auto second = CreateVoiceKeyGrab();
    int second_calls = 0;
    GrabResult result = second->Start([&](VoiceKey) { ++second_calls; });
    EXPECT_FALSE(result.ok);
    ASSERT_TRUE(result.failed_key.has_value());
    EXPECT_EQ(*result.failed_key, VoiceKey::CtrlSlash);
    EXPECT_NE(result.message.find("Ctrl+/"), std::string::npos) << result.message;
    // The first grab is untouched.
    Xdotool({"key", "ctrl+2"});
    ASSERT_TRUE(PumpUntil([&] { return received_.size() == 1; }));
    EXPECT_EQ(second_calls, 0);
}

TEST_F(VoiceKeyGrabTest, ConflictOnTheLastCombinationRollsBackTheOthers) {
    // Another client holds only Ctrl+2, the last combination grabbed.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_2), ControlMask, DefaultRootWindow(other), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other, False);

    GrabResult result = grab_->Start([&](VoiceKey key) { received_.push_back(key); });
    EXPECT_FALSE(result.ok);
    ASSERT_TRUE(result.failed_key.has_value());
    EXPECT_EQ(*result.failed_key, VoiceKey::Ctrl2);
    EXPECT_NE(result.message.find("Ctrl+2"), std::string::npos) << result.message;

    // Nothing stays grabbed: the earlier combinations reach the window.
    Xdotool({"key", "ctrl+backslash", "ctrl+1"});
    EXPECT_TRUE(PumpUntil([&] { return window_.Received(Qt::Key_1, kCtrl); }));
    EXPECT_TRUE(window_.Received(Qt::Key_Backslash, kCtrl));
    EXPECT_TRUE(received_.empty());

    // Once the other client lets go, the grab starts.
    XCloseDisplay(other);
    StartGrab();
    Xdotool({"key", "ctrl+2"});
    EXPECT_TRUE(PumpUntil([&] { return received_.size() == 1; }));
}

TEST(VoiceKeyGrabFailureTest, NoDisplayIsReported) {
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":9999", 1);
    auto grab = CreateVoiceKeyGrab();
    GrabResult result = grab->Start([](VoiceKey) {});
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.failed_key.has_value());
    EXPECT_NE(result.message.find(":9999"), std::string::npos) << result.message;
}

}  // namespace
}  // namespace parlomo::x11::testing
