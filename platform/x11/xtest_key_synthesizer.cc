#include "platform/x11/xtest_key_synthesizer.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <glog/logging.h>

#include <string>

namespace parlomo {
namespace x11 {
namespace {

bool KeyIsDown(const char keymap[32], KeyCode code) {
    return (keymap[code / 8] >> (code % 8)) & 1;
}

// Lock keys toggle a state rather than modify while held; releasing them would do nothing
// useful, so they are left alone.
bool IsLockKey(Display* display, KeyCode code) {
    KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
    return sym == XK_Num_Lock || sym == XK_Caps_Lock || sym == XK_Shift_Lock || sym == XK_Scroll_Lock;
}

}  // namespace

bool XTestKeySynthesizer::EnsureConnected() {
    if (display_) return true;
    std::string error;
    DisplayPtr display = OpenDisplay(&error);
    if (!display) {
        LOG(ERROR) << "paste keys: " << error;
        return false;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
        LOG(ERROR) << "paste keys: the X server has no XTEST extension";
        return false;
    }
    display_ = std::move(display);
    return true;
}

void XTestKeySynthesizer::ReleaseHeldModifiers() {
    Display* display = display_.get();
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    ModifierMapPtr modifiers(XGetModifierMapping(display));
    if (!modifiers) return;
    const int per_modifier = modifiers->max_keypermod;
    for (int index = 0; index < 8; ++index) {
        if (index == LockMapIndex || index == ControlMapIndex) continue;
        for (int k = 0; k < per_modifier; ++k) {
            KeyCode code = modifiers->modifiermap[index * per_modifier + k];
            if (code == 0 || !KeyIsDown(keymap, code) || IsLockKey(display, code)) continue;
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
    }
}

bool XTestKeySynthesizer::SendPaste() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!EnsureConnected()) return false;
    Display* display = display_.get();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (control == 0 || v == 0) {
        LOG(ERROR) << "paste keys: the keyboard map has no " << (control == 0 ? "Control_L" : "v") << " key";
        return false;
    }
    ReleaseHeldModifiers();
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, v, True, CurrentTime);
    XTestFakeKeyEvent(display, v, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
    return true;
}

}  // namespace x11

std::unique_ptr<KeySynthesizer> CreateKeySynthesizer() {
    return std::make_unique<x11::XTestKeySynthesizer>();
}

}  // namespace parlomo
