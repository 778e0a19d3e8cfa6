// A CLIPBOARD owner that misbehaves on purpose, for the tests of what the clipboard keeper
// reads from other programs:
//   hostile_selection_owner MODE
// It takes the CLIPBOARD, prints "ready" once the server agrees, and answers requests the
// way MODE says until something else takes the CLIPBOARD (then it ends) or it is killed.
// Every mode except "no-answer" offers UTF8_STRING "kept text" first, then its own form:
//   no-answer        answers nothing at all
//   mute-form        never answers application/x-mute
//   drip             sends application/x-drip incrementally, one byte at a time, forever
//   huge-announced   announces application/x-huge incrementally as 1 GiB
//   huge-pieces      sends application/x-huge incrementally in 1 MiB pieces, forever
//   huge-whole       answers application/x-huge with one 17 MiB property
//   secret           offers x-kde-passwordManagerHint "secret"
//   not-secret       offers x-kde-passwordManagerHint "public" and text/html "<b>x</b>"
//   bad-targets      lists atoms that do not exist among its targets
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Transfer {
    Atom property;
    std::string piece;  // what each next piece holds, sent for ever
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hostile_selection_owner MODE\n");
        return 2;
    }
    const std::string mode = argv[1];
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // Xlib's default handler would end this program on a requestor window that is gone.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    const Atom clipboard = atom("CLIPBOARD"), targets = atom("TARGETS"), utf8 = atom("UTF8_STRING"),
               incr = atom("INCR"), hint = atom("x-kde-passwordManagerHint"), html = atom("text/html");
    Atom own_form = None;
    if (mode == "mute-form") own_form = atom("application/x-mute");
    if (mode == "drip") own_form = atom("application/x-drip");
    if (mode.rfind("huge-", 0) == 0) own_form = atom("application/x-huge");
    if (mode == "secret" || mode == "not-secret") own_form = hint;

    std::vector<Atom> offered = {targets, utf8};
    if (own_form != None) offered.push_back(own_form);
    if (mode == "not-secret") offered.push_back(html);
    if (mode == "bad-targets") offered = {targets, 0x3fffff00, utf8, 0x3fffff01};

    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(d, clipboard) != window) {
        std::fprintf(stderr, "could not take the clipboard\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::map<Window, Transfer> transfers;
    auto notify = [d](const XSelectionRequestEvent& request, Atom property) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = property;
        reply.xselection.time = request.time;
        XSendEvent(d, request.requestor, False, NoEventMask, &reply);
    };
    auto put = [d](Window w, Atom property, Atom type, const std::string& bytes, int mode_) {
        XChangeProperty(d, w, property, type, 8, mode_, reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
    };
    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == SelectionClear) return 0;
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            auto found = transfers.find(event.xproperty.window);
            if (found == transfers.end() || found->second.property != event.xproperty.atom) continue;
            if (mode == "drip") std::this_thread::sleep_for(std::chrono::milliseconds(20));
            put(event.xproperty.window, found->second.property, own_form, found->second.piece, PropModeReplace);
            XFlush(d);
            continue;
        }
        if (event.type != SelectionRequest || mode == "no-answer") continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        const Atom property = request.property == None ? request.target : request.property;
        if (request.target == targets) {
            XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
            notify(request, property);
        } else if (request.target == utf8) {
            put(request.requestor, property, utf8, "kept text", PropModeReplace);
            notify(request, property);
        } else if (request.target == html && mode == "not-secret") {
            put(request.requestor, property, html, "<b>x</b>", PropModeReplace);
            notify(request, property);
        } else if (request.target == hint) {
            put(request.requestor, property, utf8, mode == "secret" ? "secret" : "public", PropModeReplace);
            notify(request, property);
        } else if (request.target == own_form && mode == "huge-whole") {
            const std::string mib(1 << 20, 'h');
            put(request.requestor, property, own_form, mib, PropModeReplace);
            for (int i = 1; i < 17; ++i) put(request.requestor, property, own_form, mib, PropModeAppend);
            notify(request, property);
        } else if (request.target == own_form && mode != "mute-form") {
            // Incremental: announce, then a piece after each deletion of the property.
            const long announced = mode == "huge-announced" ? 1L << 30 : 1;
            XSelectInput(d, request.requestor, PropertyChangeMask);
            XChangeProperty(d, request.requestor, property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&announced), 1);
            transfers[request.requestor] = {property, mode == "drip" ? "d" : std::string(1 << 20, 'p')};
            notify(request, property);
        } else if (request.target != own_form) {
            notify(request, None);
        }
        XFlush(d);
    }
}
