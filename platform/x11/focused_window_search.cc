/*
 * Walks from the X input focus up through its parents and calls the caller's reader on each until
 * it reports a find. An X error trap catches windows destroyed mid-walk. The walk ends at the
 * root's child or after kMaxDepth steps.
 */
#include "platform/x11/focused_window_search.h"

#include "platform/x11/x_error_trap.h"

#include <glog/logging.h>

namespace parlomo::x11 {
namespace {

// Deeper nestings than this are not toolkit windows but a loop in a broken tree.
constexpr int kMaxDepth = 64;

}  // namespace

bool SearchUpFromFocus(Display* display, const char* what, const std::function<bool(Window)>& read) {
    Window focus = None;
    int revert_to = 0;
    XGetInputFocus(display, &focus, &revert_to);
    // PointerRoot means the focus follows the pointer, so there is no single window to start from.
    if (focus == None || focus == PointerRoot) return false;

    XErrorTrap trap(display);
    Window window = focus;
    for (int depth = 0; depth < kMaxDepth && window != None; ++depth) {
        const bool found = read(window);
        // Syncing after each read brings that read's errors out here, tied to this window.
        if (trap.SyncAndCheck()) {
            LOG(WARNING) << what << ": window 0x" << std::hex << window << std::dec << " went away while it was read ("
                         << trap.error_text() << ")";
            return false;
        }
        if (found) return true;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        const Status listed = XQueryTree(display, window, &root, &parent, &children, &count);
        if (children) XFree(children);
        if (!listed || trap.SyncAndCheck()) {
            LOG(WARNING) << what << ": the parent of window 0x" << std::hex << window << std::dec
                         << " could not be read";
            return false;
        }
        // The root itself is never read: the walk ends once a window's parent is the root.
        if (parent == root) break;
        window = parent;
    }
    return false;
}

}  // namespace parlomo::x11
