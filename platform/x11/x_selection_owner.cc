/*
 * Asks the current owner of one selection, over a display connection of its own, for its list of
 * forms (TARGETS) and then for each form a SelectionReading chooses, with every wait bounded by a
 * per-form deadline and an overall one. Open interns the selection, TARGETS and a private property
 * atom once. For each question ReadForms makes a fresh AnswerWindow, sends XConvertSelection and
 * waits in WaitForEvent for the SelectionNotify addressed to that window. Answers are read in two
 * steps: ReadHead learns type, format and size without data, then ReadValue fetches the whole
 * value and deletes the property; incremental transfers repeat this each time a PropertyNotify
 * reports a new piece.
 */
#include "platform/x11/x_selection_owner.h"

#include "platform/x11/selection_reading.h"
#include "platform/x11/x_display.h"
#include "platform/x11/x_error_trap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glog/logging.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace parlomo::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// At most this many of the owner's targets are looked at; owners offer a few dozen.
constexpr unsigned long kMaxTargets = 256;

// kEvent: the wanted event is in `event`; kDeadline: the deadline passed; kFailed: poll failed or
// the connection broke (both logged).
enum class Wait { kEvent, kDeadline, kFailed };

// Waits until an event that `wanted` accepts arrives (into `event`), discarding others, or
// until `deadline`.
Wait WaitForEvent(Display* d, Clock::time_point deadline, const std::function<bool(const XEvent&)>& wanted,
                  XEvent* event) {
    // Events Xlib has already queued are invisible to poll on the socket, so the queue is drained
    // first; poll only wakes the loop, and the next XPending reads the arrived bytes into the
    // queue.
    for (;;) {
        while (XPending(d) > 0) {
            XNextEvent(d, event);
            if (wanted(*event)) return Wait::kEvent;
            // A flood of other events must not outlast the deadline either.
            if (Clock::now() >= deadline) return Wait::kDeadline;
        }
        // Truncated to whole milliseconds, so 0.6 ms left counts as 0 and ends the wait rather
        // than polling with a zero timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Wait::kDeadline;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        // EINTR goes round the loop again, recomputing the time left.
        if (ready < 0 && errno != EINTR) {
            LOG(ERROR) << "selection probe: waiting for the owner's answer failed: " << std::strerror(errno);
            return Wait::kFailed;
        }
        // POLLERR and POLLHUP are reported in revents even though only POLLIN was asked for.
        if (ready > 0 && (fd.revents & (POLLERR | POLLHUP))) {
            LOG(ERROR) << "selection probe: the connection to the display was lost";
            return Wait::kFailed;
        }
    }
}

// An invisible window that receives one answer and hears of changes to its properties.
class AnswerWindow {
public:
    // Never mapped, so it stays invisible; PropertyChangeMask is needed for the PropertyNotify
    // events of incremental transfers.
    explicit AnswerWindow(Display* d) : d_(d) {
        window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, window_, PropertyChangeMask);
    }
    ~AnswerWindow() {
        XDestroyWindow(d_, window_);
        // Flushed so the destruction reaches the server even if no further request follows.
        XFlush(d_);
    }
    AnswerWindow(const AnswerWindow&) = delete;
    AnswerWindow& operator=(const AnswerWindow&) = delete;
    Window id() const { return window_; }

private:
    Display* d_;
    Window window_;
};

// What a property holds, before its bytes are read.
struct PropertyHead {
    Atom type = None;
    int format = 0;
    unsigned long bytes = 0;
};

// A length of 0 returns no data, but bytes_after then holds the whole value's size, e.g. 12 for
// three 32-bit items; a failed call is reported as type None, which callers treat as no answer.
PropertyHead ReadHead(Display* d, Window w, Atom property) {
    PropertyHead head;
    unsigned long items = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &head.type, &head.format, &items,
                           &head.bytes, &data) != Success)
        head.type = None;
    if (data) XFree(data);
    return head;
}

// The property's value as Xlib hands it over (format 32 items as longs), deleting it.
std::string ReadValue(Display* d, Window w, Atom property, const PropertyHead& head, unsigned long* items) {
    Atom type = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    *items = 0;
    std::string value;
    // The length is in 32-bit units, rounded up: 10 bytes give (10+3)/4 = 3 units, enough for all
    // of it. Delete is True, so the property is removed after reading.
    if (XGetWindowProperty(d, w, property, 0, static_cast<long>((head.bytes + 3) / 4), True, AnyPropertyType,
                           &type, &format, items, &after, &data) == Success &&
        data) {
        // Xlib hands format 32 items over as longs, so three atoms are 24 bytes on a 64-bit
        // system, not 12.
        const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        value.assign(reinterpret_cast<const char*>(data), *items * unit);
    }
    if (data) XFree(data);
    return value;
}

// An unknown atom makes XGetAtomName fail with a null name; the result is then empty.
std::string AtomName(Display* d, Atom atom) {
    char* name = XGetAtomName(d, atom);
    std::string text = name ? name : "";
    if (name) XFree(name);
    return text;
}

}  // namespace

// The display and the three atoms interned once by Open, used by every ReadForms call.
struct SelectionOwnerProbe::Connection {
    DisplayPtr display;
    Atom selection = None;
    Atom targets = None;
    Atom property = None;
};

std::unique_ptr<SelectionOwnerProbe> SelectionOwnerProbe::Open(const char* selection, std::string* error) {
    DisplayPtr display = OpenDisplay(error);
    if (!display) return nullptr;
    auto connection = std::make_unique<Connection>();
    Display* d = display.get();
    connection->display = std::move(display);
    // Interned with only_if_exists False, so the atoms are created when the server does not know
    // them yet.
    connection->selection = XInternAtom(d, selection, False);
    connection->targets = XInternAtom(d, "TARGETS", False);
    connection->property = XInternAtom(d, "PARLOMO_SELECTION_PROBE", False);
    return std::unique_ptr<SelectionOwnerProbe>(new SelectionOwnerProbe(std::move(connection)));
}

SelectionOwnerProbe::SelectionOwnerProbe(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

SelectionOwnerProbe::~SelectionOwnerProbe() = default;

unsigned long SelectionOwnerProbe::Owner() {
    return XGetSelectionOwner(connection_->display.get(), connection_->selection);
}

SelectionOwnerProbe::Answer SelectionOwnerProbe::ReadForms(SelectionReading* reading,
                                                            std::chrono::milliseconds per_form,
                                                            std::chrono::milliseconds total) {
    Connection& c = *connection_;
    Display* d = c.display.get();
    // The total budget is fixed here; form_deadline is computed anew for each form, e.g. with
    // total 2000 ms and per_form 500 ms, a form started at 1800 ms gets only the remaining 200 ms.
    const Clock::time_point end = Clock::now() + total;
    auto form_deadline = [&] { return std::min(end, Clock::now() + per_form); };
    while (XPending(d) > 0) {  // answers to questions given up earlier
        XEvent stale;
        XNextEvent(d, &stale);
    }
    if (Owner() == None) return Answer::kNoOwner;

    // Asks for `target` on a fresh window and waits for the owner's notice. Returns the
    // property that holds the answer (None: refused), or the wait's failure.
    auto ask = [&](const AnswerWindow& window, Atom target, Clock::time_point deadline, Atom* property) {
        // The owner writes its answer into c.property on this window; XFlush is needed because
        // WaitForEvent only polls the socket and would otherwise wait for a request still in
        // Xlib's buffer.
        XConvertSelection(d, c.selection, target, c.property, window.id(), CurrentTime);
        XFlush(d);
        XEvent event;
        const Wait wait = WaitForEvent(
            d, deadline,
            [&](const XEvent& e) {
                // The target is not compared; the window alone ties the notice to this question,
                // as each question has its own window.
                return e.type == SelectionNotify && e.xselection.requestor == window.id() &&
                       e.xselection.selection == c.selection;
            },
            &event);
        // `property` is written only for kEvent; None in the notice means the owner refused.
        if (wait == Wait::kEvent) *property = event.xselection.property;
        return wait;
    };

    // Stays empty when the owner refuses TARGETS or sends something else; Targets is then told of
    // an empty list.
    std::vector<std::string> names;
    {
        AnswerWindow window(d);
        Atom property = None;
        const Wait wait = ask(window, c.targets, form_deadline(), &property);
        // Returning here destroys the window, so a late list from the owner reaches nobody.
        if (wait == Wait::kDeadline) return Answer::kNoAnswer;
        if (wait == Wait::kFailed) return Answer::kFailed;
        const PropertyHead head = property == None ? PropertyHead{} : ReadHead(d, window.id(), property);
        // head.bytes counts protocol bytes, four per atom, so the limit is checked before any data
        // is fetched.
        if (head.type != None && head.format == 32 && head.bytes <= SelectionReading::kTargetsLimit) {
            unsigned long items = 0;
            const std::string value = ReadValue(d, window.id(), property, head, &items);
            // The buffer holds items longs and Atom is an unsigned long, so the copy stays within
            // it; of 300 atoms only the first 256 are kept.
            std::vector<Atom> atoms(std::min(items, kMaxTargets));
            std::memcpy(atoms.data(), value.data(), atoms.size() * sizeof(Atom));
            // The list is the owner's: an atom that does not exist is an error, not a crash.
            XErrorTrap trap(d);
            // The trap is cleared for each atom and each check waits for the server, so a bad atom
            // drops only its own name.
            for (Atom atom : atoms) {
                trap.Clear();
                std::string name = atom == None ? std::string() : AtomName(d, atom);
                if (!trap.SyncAndCheck() && !name.empty()) names.push_back(std::move(name));
            }
        } else if (head.type != None) {
            LOG(WARNING) << "selection probe: the owner's list of forms is not a short list of atoms ("
                         << head.bytes << " bytes, format " << head.format << ")";
        }
    }
    reading->Targets(names);

    // Each requested form gets a fresh deadline and a fresh window, destroyed at the end of the
    // iteration.
    while (const SelectionReading::Request* request = reading->Next()) {
        const Clock::time_point deadline = form_deadline();
        AnswerWindow window(d);
        Atom property = None;
        // XInternAtom creates the atom if the name is new, at the cost of a round trip.
        const Wait wait = ask(window, XInternAtom(d, request->target.c_str(), False), deadline, &property);
        // A failed wait ends the whole probe without telling `reading`.
        if (wait == Wait::kFailed) return Answer::kFailed;
        // After Abandon nothing more is asked for, yet the result is still kAnswered.
        if (wait == Wait::kDeadline) {
            reading->Abandon("no answer in time");
            break;
        }
        if (property == None) {
            reading->Refused("refused by the owner");
            continue;
        }
        const PropertyHead head = ReadHead(d, window.id(), property);
        if (head.type == None) {
            reading->Refused("no answer in the property");
            continue;
        }
        // `reading` decides from type name, format and size; a skipped form's property is left on
        // the window, which is destroyed anyway.
        const SelectionReading::Read read = reading->Reply(AtomName(d, head.type), head.format, head.bytes);
        unsigned long items = 0;
        if (read == SelectionReading::Read::kSkip) continue;
        if (read == SelectionReading::Read::kWhole) {
            reading->Value(ReadValue(d, window.id(), property, head, &items));
            continue;
        }
        // Incremental: the owner sends the next piece each time the property is deleted.
        const std::string announced = ReadValue(d, window.id(), property, head, &items);
        // The first 32-bit item, delivered as a long, announces a lower bound of the total size; 0
        // when there is none.
        unsigned long lower_bound = 0;
        if (head.format == 32 && items >= 1) std::memcpy(&lower_bound, announced.data(), sizeof lower_bound);
        // The read above deleted the announcement, which tells the owner to start sending pieces;
        // when `reading` declines, the window's destruction leaves those pieces nowhere to go.
        if (!reading->Incremental(lower_bound)) continue;
        XFlush(d);
        for (bool more = true; more;) {
            XEvent event;
            const Wait piece = WaitForEvent(
                d, deadline,
                [&](const XEvent& e) {
                    // Only PropertyNewValue counts; the deletions this code makes arrive as
                    // PropertyDelete and are discarded.
                    return e.type == PropertyNotify && e.xproperty.window == window.id() &&
                           e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
                },
                &event);
            if (piece == Wait::kFailed) return Answer::kFailed;
            // The transfer shares the deadline taken for its form, so all its pieces together get
            // at most per_form.
            if (piece == Wait::kDeadline) {
                reading->Abandon("pieces did not end in time");
                break;
            }
            const PropertyHead chunk = ReadHead(d, window.id(), property);
            if (!reading->ChunkComing(chunk.type == None ? std::string() : AtomName(d, chunk.type), chunk.format,
                                      chunk.bytes))
                break;
            more = reading->Chunk(ReadValue(d, window.id(), property, chunk, &items));
            XFlush(d);  // the deletion asks for the next piece
        }
        // Checked after every incremental transfer, however the piece loop ended, so an abandoned
        // transfer also ends the outer loop.
        if (reading->abandoned()) break;
    }
    return Answer::kAnswered;
}

}  // namespace parlomo::x11
