/*
 * Sends key combinations through XTest on a display connection opened on first use, and reads the
 * focused window's class on that same connection. SendKeys, under mutex_, looks up keycodes for
 * the wanted modifiers and the key in the current keyboard map, releases modifiers the user is
 * holding that are not part of the combination, presses the codes in order, releases them in
 * reverse and waits for the server with XSync. SendPaste is SendKeys with Control and "v".
 */
#include "platform/x11/xtest_key_synthesizer.h"

#include "platform/x11/focused_window_class.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <glog/logging.h>

#include <algorithm>
#include <string>

namespace parlomo {
namespace x11 {
namespace {

bool KeyIsDown(const char keymap[32], KeyCode code) {
    // XQueryKeymap gives one bit per keycode, low bit first: keycode 37 is byte 4, bit 5.
    return (keymap[code / 8] >> (code % 8)) & 1;
}

// Lock keys toggle a state rather than modify while held; releasing them would do nothing
// useful, so they are left alone.
bool IsLockKey(Display* display, KeyCode code) {
    // The keysym of group 0, level 0 decides whether it counts as a lock key.
    KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
    return sym == XK_Num_Lock || sym == XK_Caps_Lock || sym == XK_Shift_Lock || sym == XK_Scroll_Lock;
}

}  // namespace

bool XTestKeySynthesizer::EnsureConnected() {
    // The connection is kept only once XTEST is known to exist; otherwise it is dropped and the
    // next call tries again.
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

void XTestKeySynthesizer::ReleaseHeldModifiers(const std::vector<KeyCode>& pressing) {
    Display* display = display_.get();
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    ModifierMapPtr modifiers(XGetModifierMapping(display));
    if (!modifiers) return;
    // modifiermap holds 8 rows of max_keypermod keycodes, unused slots being 0; with 4 per row,
    // Mod1 (row 3) is entries 12 to 15.
    const int per_modifier = modifiers->max_keypermod;
    for (int index = 0; index < 8; ++index) {
        // The Lock row is skipped whole; IsLockKey covers lock keys bound to other rows, such as
        // Num Lock.
        if (index == LockMapIndex) continue;
        for (int k = 0; k < per_modifier; ++k) {
            KeyCode code = modifiers->modifiermap[index * per_modifier + k];
            if (code == 0 || !KeyIsDown(keymap, code) || IsLockKey(display, code)) continue;
            if (std::find(pressing.begin(), pressing.end(), code) != pressing.end()) continue;
            // A released modifier is not pressed again after the combination.
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
    }
}

bool XTestKeySynthesizer::SendPaste() {
    KeyCombination ctrl_v;
    ctrl_v.control = true;
    ctrl_v.key = "v";
    return SendKeys(ctrl_v);
}

bool XTestKeySynthesizer::SendKeys(const KeyCombination& keys) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!EnsureConnected()) return false;
    Display* display = display_.get();
    struct Named {
        bool wanted;
        const char* name;
    };
    const Named wanted[] = {{keys.control, "Control_L"}, {keys.shift, "Shift_L"},
                            {keys.alt, "Alt_L"},         {keys.super, "Super_L"},
                            {true, keys.key.c_str()}};
    std::vector<KeyCode> codes;  // modifiers in pressing order, the key last
    for (const Named& n : wanted) {
        if (!n.wanted) continue;
        const KeySym sym = XStringToKeysym(n.name);
        // A name with no keysym, or a keysym with no key in the map, aborts the send before any
        // event is sent.
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code == 0) {
            LOG(ERROR) << "paste keys: the keyboard map has no \"" << n.name << "\" key";
            return false;
        }
        codes.push_back(code);
    }
    ReleaseHeldModifiers(codes);
    for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
    // Released in reverse so the modifiers stay down until the key is up.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) XTestFakeKeyEvent(display, *code, False, CurrentTime);
    // XSync makes sure the server has received the events before true is returned.
    XSync(display, False);
    return true;
}

WindowClass XTestKeySynthesizer::FocusedWindowClass() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!EnsureConnected()) return {};
    return ReadFocusedWindowClass(display_.get());
}

}  // namespace x11

std::unique_ptr<KeySynthesizer> CreateKeySynthesizer() {
    return std::make_unique<x11::XTestKeySynthesizer>();
}

}  // namespace parlomo
