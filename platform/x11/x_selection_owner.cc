#include "platform/x11/x_selection_owner.h"

#include "platform/x11/x_display.h"

#include <X11/Xlib.h>
#include <glog/logging.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

namespace parlomo::x11 {

struct SelectionOwnerProbe::Connection {
    DisplayPtr display;
    Atom selection = None;
    Atom targets = None;
    Atom property = None;
    Window window = None;  // receives the answer; never shown

    ~Connection() {
        if (display && window != None) XDestroyWindow(display.get(), window);
    }
};

std::unique_ptr<SelectionOwnerProbe> SelectionOwnerProbe::Open(const char* selection, std::string* error) {
    DisplayPtr display = OpenDisplay(error);
    if (!display) return nullptr;
    auto connection = std::make_unique<Connection>();
    Display* d = display.get();
    connection->display = std::move(display);
    connection->selection = XInternAtom(d, selection, False);
    connection->targets = XInternAtom(d, "TARGETS", False);
    connection->property = XInternAtom(d, "PARLOMO_SELECTION_PROBE", False);
    connection->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    return std::unique_ptr<SelectionOwnerProbe>(new SelectionOwnerProbe(std::move(connection)));
}

SelectionOwnerProbe::SelectionOwnerProbe(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

SelectionOwnerProbe::~SelectionOwnerProbe() = default;

unsigned long SelectionOwnerProbe::Owner() {
    return XGetSelectionOwner(connection_->display.get(), connection_->selection);
}

SelectionOwnerProbe::Answer SelectionOwnerProbe::AskOwner(std::chrono::milliseconds limit) {
    Connection& c = *connection_;
    Display* d = c.display.get();
    // An answer that came after an earlier question gave up is not this one's.
    while (XPending(d) > 0) {
        XEvent stale;
        XNextEvent(d, &stale);
    }
    if (Owner() == None) return Answer::kNoOwner;
    XConvertSelection(d, c.selection, c.targets, c.property, c.window, CurrentTime);
    XFlush(d);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type != SelectionNotify || event.xselection.requestor != c.window ||
                event.xselection.selection != c.selection)
                continue;
            if (event.xselection.property != None) XDeleteProperty(d, c.window, c.property);
            XFlush(d);
            return Answer::kAnswered;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Answer::kNoAnswer;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            LOG(ERROR) << "selection probe: waiting for the owner's answer failed: " << std::strerror(errno);
            return Answer::kFailed;
        }
        if (ready > 0 && (fd.revents & (POLLERR | POLLHUP))) {
            LOG(ERROR) << "selection probe: the connection to the display was lost";
            return Answer::kFailed;
        }
    }
}

}  // namespace parlomo::x11
