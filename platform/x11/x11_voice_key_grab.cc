// Qt's headers come first: Xlib defines macros (Bool, Status, None, ...) that clash with them.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include "platform/x11/x11_voice_key_grab.h"
#include "platform/x11/x_error_trap.h"

#include <X11/keysym.h>
#include <glog/logging.h>

#include <algorithm>

namespace parlomo {
namespace x11 {
namespace {

KeySym KeySymOf(VoiceKey key) {
    switch (key) {
        case VoiceKey::CtrlSlash: return XK_slash;
        case VoiceKey::CtrlBackslash: return XK_backslash;
        case VoiceKey::CtrlBracketLeft: return XK_bracketleft;
        case VoiceKey::CtrlBracketRight: return XK_bracketright;
        case VoiceKey::Ctrl0: return XK_0;
        case VoiceKey::Ctrl1: return XK_1;
        case VoiceKey::Ctrl2: return XK_2;
    }
    return NoSymbol;
}

// The modifier bit that NumLock sets in this keyboard map, or 0 when it has none.
unsigned NumLockMask(Display* display) {
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    if (num_lock == 0) return 0;
    ModifierMapPtr modifiers(XGetModifierMapping(display));
    if (!modifiers) return 0;
    for (int index = 0; index < 8; ++index) {
        for (int k = 0; k < modifiers->max_keypermod; ++k) {
            if (modifiers->modifiermap[index * modifiers->max_keypermod + k] == num_lock) return 1u << index;
        }
    }
    return 0;
}

GrabResult Failure(std::string message, std::optional<VoiceKey> key = std::nullopt) {
    GrabResult result;
    result.ok = false;
    result.failed_key = key;
    result.message = std::move(message);
    return result;
}

// Only the key modifier bits count; pointer buttons and the keyboard group do not.
constexpr unsigned kKeyModifierBits = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask |
                                      Mod4Mask | Mod5Mask;

}  // namespace

X11VoiceKeyGrab::X11VoiceKeyGrab() = default;

X11VoiceKeyGrab::~X11VoiceKeyGrab() { Stop(); }

bool X11VoiceKeyGrab::GrabCombination(KeyCode code, const std::vector<unsigned>& variants, std::string* error) {
    Display* display = display_.get();
    XErrorTrap trap(display);
    for (unsigned modifiers : variants) {
        XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    }
    if (trap.SyncAndCheck()) {
        *error = trap.error_text();
        // Variants of this combination that did succeed are ours and must go too.
        for (unsigned modifiers : variants) XUngrabKey(display, code, modifiers, DefaultRootWindow(display));
        return false;
    }
    return true;
}

GrabResult X11VoiceKeyGrab::Start(KeyDownCallback on_key_down) {
    Stop();
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        return Failure("voice-key grab: must be started on the UI thread of a running Qt application");
    }
    std::string error;
    display_ = OpenDisplay(&error);
    if (!display_) return Failure("voice-key grab: " + error);
    Display* display = display_.get();

    const unsigned num_lock = NumLockMask(display);
    lock_mask_ = LockMask | num_lock;
    variants_ = {ControlMask, ControlMask | LockMask};
    if (num_lock != 0) {
        variants_.push_back(ControlMask | num_lock);
        variants_.push_back(ControlMask | LockMask | num_lock);
    }

    for (VoiceKey key : kAllVoiceKeys) {
        const KeyCode code = XKeysymToKeycode(display, KeySymOf(key));
        std::string cause;
        if (code == 0) {
            cause = "the keyboard map has no key for it";
        } else if (!GrabCombination(code, variants_, &cause)) {
            cause = "another program holds it (" + cause + ")";
        }
        if (!cause.empty()) {
            UngrabAll();
            display_.reset();
            return Failure(std::string("voice-key grab: cannot grab ") + VoiceKeyName(key) + ": " + cause, key);
        }
        bindings_.push_back({key, code});
    }

    on_key_down_ = std::move(on_key_down);
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ProcessEvents(); });
    // Xlib may already have read events into its queue while the grabs were synchronised;
    // the socket will not signal those again.
    ProcessEvents();
    return GrabResult{};
}

void X11VoiceKeyGrab::UngrabAll() {
    if (!display_) return;
    Display* display = display_.get();
    for (const Binding& binding : bindings_) {
        for (unsigned modifiers : variants_) XUngrabKey(display, binding.code, modifiers, DefaultRootWindow(display));
    }
    bindings_.clear();
    XSync(display, False);
}

void X11VoiceKeyGrab::Stop() {
    notifier_.reset();
    UngrabAll();
    display_.reset();
    on_key_down_ = nullptr;
}

void X11VoiceKeyGrab::ProcessEvents() {
    // The display is looked up again after each callback: the callback may stop or restart
    // the grab.
    while (display_ && XPending(display_.get()) > 0) {
        Display* display = display_.get();
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress) continue;  // key-ups of grabbed keys are not reported
        // End the grab the server started for this key-down right away, so that the
        // focused window gets the key-up and whatever else is typed meanwhile.
        XUngrabKeyboard(display, event.xkey.time);
        XFlush(display);
        if ((event.xkey.state & kKeyModifierBits & ~lock_mask_) != ControlMask) continue;
        auto match = std::find_if(bindings_.begin(), bindings_.end(),
                                  [&](const Binding& b) { return b.code == event.xkey.keycode; });
        if (match == bindings_.end()) continue;
        KeyDownCallback callback = on_key_down_;
        if (callback) callback(match->key);
    }
}

}  // namespace x11

std::unique_ptr<VoiceKeyGrab> CreateVoiceKeyGrab() { return std::make_unique<x11::X11VoiceKeyGrab>(); }

}  // namespace parlomo
