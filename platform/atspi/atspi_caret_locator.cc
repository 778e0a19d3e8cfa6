#include "platform/atspi/atspi_caret_locator.h"

#include "platform/atspi/focused_window_process.h"
#include "platform/x11/x_display.h"

#include <atspi/atspi.h>
#include <glog/logging.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace parlomo {
namespace {

// Each call on the bus: an application that does not answer in this time is taken as one
// that does not tell.
constexpr int kBusCallTimeoutMs = 1000;
// How long Current() waits for the locator's thread to read the caret afresh. A caret that
// moved since the last bus event (the window was dragged) is then placed right; a busy bus
// costs the caller no more than this.
constexpr auto kFreshReadingWait = std::chrono::milliseconds(150);
// Bounds of the search for the focused text in an active window: toolkits nest a text a
// dozen levels deep at most, and a window with thousands of showing objects is searched
// no further than this.
constexpr int kMaxSearchDepth = 48;
constexpr int kMaxSearchNodes = 1500;
// And in time: an application that stopped answering costs each call the whole time limit.
constexpr auto kMaxSearchTime = std::chrono::seconds(2);

// What the locator listens to: focus moving to or from a text, a window of an application
// becoming active or inactive, and carets moving.
constexpr const char* kEventTypes[] = {"object:state-changed:focused", "object:text-caret-moved", "window:activate",
                                       "window:deactivate"};

// Why no bus can be reached without starting one; empty when one may be there. libdbus
// would otherwise try to launch a session bus of its own.
std::string BusAbsence() {
    if (const char* a11y = std::getenv("AT_SPI_BUS_ADDRESS"); a11y && *a11y) return {};
    if (const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS"); session && *session) return {};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st{};
        const std::string socket = std::string(runtime) + "/bus";
        if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return {};
    }
    return "no session bus (DBUS_SESSION_BUS_ADDRESS and AT_SPI_BUS_ADDRESS are unset and $XDG_RUNTIME_DIR/bus "
           "is no socket)";
}

std::string TakeError(GError*& error) {
    std::string text = error && error->message ? error->message : "no reason given";
    g_clear_error(&error);
    return text;
}

bool HasState(AtspiAccessible* accessible, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    if (!states) return false;
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

bool IsText(AtspiAccessible* accessible) {
    AtspiText* text = atspi_accessible_get_text_iface(accessible);
    if (!text) return false;
    g_object_unref(text);
    return true;
}

// Whether the last of the `count` characters of `text` ends a line; false when it cannot be
// read (the caret is then put after it).
bool EndsWithLineBreak(AtspiText* text, gint count) {
    GError* error = nullptr;
    gchar* last = atspi_text_get_text(text, count - 1, count, &error);
    g_clear_error(&error);
    // A paragraph separator (U+2029) ends a line too in some toolkits' texts.
    const bool line_break = last && (std::string(last) == "\n" || std::string(last) == "\r" ||
                                      std::string(last) == "\xe2\x80\xa9");
    g_free(last);
    return line_break;
}

class AtspiCaretLocator final : public CaretLocator {
public:
    AtspiCaretLocator();
    ~AtspiCaretLocator() override;
    AtspiCaretLocator(const AtspiCaretLocator&) = delete;
    AtspiCaretLocator& operator=(const AtspiCaretLocator&) = delete;

    std::optional<ScreenCaret> Current() override;

private:
    struct Reading {
        int process = 0;
        ScreenCaret caret;
    };

    // ---- the locator's thread
    void Run();
    bool Listen(AtspiEventListener* listener);
    static void OnEvent(AtspiEvent* event, void* self);
    void HandleEvent(const AtspiEvent& event);
    static gboolean OnRefresh(gpointer self);
    static gboolean OnQuit(gpointer self);
    void Follow(AtspiAccessible* text);
    void Forget();
    void Reread();
    void FindFocusedText(AtspiAccessible* within);
    AtspiAccessible* SearchFocusedText(AtspiAccessible* node, int depth, int* budget);
    bool SearchTimeLeft() const { return !stopping_ && std::chrono::steady_clock::now() <= search_deadline_; }
    void Publish(std::optional<Reading> reading);
    // Runs `callback` on the locator's thread; from any thread.
    void Post(GSourceFunc callback);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    // The locator's thread only: the text whose caret is followed (a reference held) and
    // the process it belongs to.
    AtspiAccessible* followed_ = nullptr;
    int followed_process_ = 0;
    bool read_failed_ = false;
    std::chrono::steady_clock::time_point search_deadline_;

    std::atomic<bool> listening_{false};
    // Set when the locator goes: a search under way gives up.
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<Reading> reading_;
    std::uint64_t asked_ = 0;
    std::uint64_t answered_count_ = 0;
    bool refresh_pending_ = false;

    // The caller's connection for the focus check, one caller at a time.
    std::mutex display_mutex_;
    x11::DisplayPtr display_;

    std::thread thread_;
};

AtspiCaretLocator::AtspiCaretLocator() {
    std::string error;
    display_ = x11::OpenDisplay(&error);
    if (!display_) LOG(WARNING) << "caret: carets are taken without checking the focused window: " << error;
    const std::string absent = BusAbsence();
    if (!absent.empty()) {
        LOG(INFO) << "caret: the accessibility bus is not asked, " << absent << "; the status line goes to the corner";
        return;
    }
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { Run(); });
}

AtspiCaretLocator::~AtspiCaretLocator() {
    if (thread_.joinable()) {
        // Through the loop itself: a quit before the loop runs would otherwise be lost.
        stopping_ = true;
        Post(&AtspiCaretLocator::OnQuit);
        thread_.join();
    }
    if (loop_) g_main_loop_unref(loop_);
    if (context_) g_main_context_unref(context_);
}

void AtspiCaretLocator::Post(GSourceFunc callback) {
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, callback, this, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
}

gboolean AtspiCaretLocator::OnQuit(gpointer self) {
    g_main_loop_quit(static_cast<AtspiCaretLocator*>(self)->loop_);
    return G_SOURCE_REMOVE;
}

std::optional<ScreenCaret> AtspiCaretLocator::Current() {
    std::optional<Reading> reading;
    if (listening_) {
        std::unique_lock lock(mutex_);
        // A thread still busy with an earlier question (an application that does not answer)
        // is not waited for again: a press asks several times, and each would cost the wait.
        const bool behind = answered_count_ < asked_;
        const std::uint64_t wanted = ++asked_;
        if (!refresh_pending_) {
            refresh_pending_ = true;
            Post(&AtspiCaretLocator::OnRefresh);
        }
        if (!behind)
            answered_.wait_for(lock, kFreshReadingWait, [&] { return answered_count_ >= wanted || !listening_; });
        reading = reading_;
    }
    if (!reading) return std::nullopt;
    std::lock_guard lock(display_mutex_);
    if (!display_) return reading->caret;
    const std::optional<int> focused = atspi::ReadFocusedWindowProcess(display_.get());
    if (focused != reading->process) {
        VLOG(1) << "caret: the focused window is not the text's (process " << reading->process << ")";
        return std::nullopt;
    }
    return reading->caret;
}

// ---------------------------------------------------------------- the locator's thread

void AtspiCaretLocator::Run() {
    g_main_context_push_thread_default(context_);
    atspi_set_timeout(kBusCallTimeoutMs, kBusCallTimeoutMs);
    const int init = atspi_init();
    if (init != 0 && init != 1) {
        LOG(WARNING) << "caret: the accessibility bus cannot be reached (code " << init
                     << "); the status line goes to the corner";
        g_main_context_pop_thread_default(context_);
        return;
    }
    atspi_set_main_context(context_);
    AtspiEventListener* listener = atspi_event_listener_new(&AtspiCaretLocator::OnEvent, this, nullptr);
    if (Listen(listener)) {
        listening_ = true;
        LOG(INFO) << "caret: the focused text's caret is followed on the accessibility bus";
        FindFocusedText(nullptr);
        g_main_loop_run(loop_);
        listening_ = false;
        answered_.notify_all();
    }
    for (const char* type : kEventTypes) atspi_event_listener_deregister(listener, type, nullptr);
    g_object_unref(listener);
    Forget();
    atspi_exit();
    g_main_context_pop_thread_default(context_);
}

bool AtspiCaretLocator::Listen(AtspiEventListener* listener) {
    for (const char* type : kEventTypes) {
        GError* error = nullptr;
        if (!atspi_event_listener_register(listener, type, &error)) {
            LOG(WARNING) << "caret: the accessibility bus does not report " << type << ": " << TakeError(error)
                         << "; the status line goes to the corner";
            return false;
        }
    }
    return true;
}

void AtspiCaretLocator::OnEvent(AtspiEvent* event, void* self) {
    if (event->source) static_cast<AtspiCaretLocator*>(self)->HandleEvent(*event);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtspiCaretLocator::HandleEvent(const AtspiEvent& event) {
    const std::string type = event.type ? event.type : "";
    if (type.rfind("object:state-changed:focused", 0) == 0) {
        if (event.detail1 != 0) {
            // Focus on something that is no text (a button, a list) leaves no caret.
            if (IsText(event.source)) Follow(event.source);
            else Forget();
        } else if (event.source == followed_) {
            Forget();
        }
    } else if (type.rfind("object:text-caret-moved", 0) == 0) {
        if (event.source == followed_) Reread();
        else if (HasState(event.source, ATSPI_STATE_FOCUSED)) Follow(event.source);
    } else if (type.rfind("window:activate", 0) == 0) {
        FindFocusedText(event.source);
    } else if (type.rfind("window:deactivate", 0) == 0) {
        // The reading drops the text when it lost its focus with the window.
        if (followed_) Reread();
    }
}

gboolean AtspiCaretLocator::OnRefresh(gpointer self_pointer) {
    auto* self = static_cast<AtspiCaretLocator*>(self_pointer);
    std::uint64_t serving = 0;
    {
        std::lock_guard lock(self->mutex_);
        self->refresh_pending_ = false;
        serving = self->asked_;
    }
    // With nothing followed, the focused text is looked for again: an application that
    // registers on the bus after its text took the focus sends no focus event to go by.
    if (self->followed_) self->Reread();
    else self->FindFocusedText(nullptr);
    {
        std::lock_guard lock(self->mutex_);
        if (serving > self->answered_count_) self->answered_count_ = serving;
    }
    self->answered_.notify_all();
    return G_SOURCE_REMOVE;
}

void AtspiCaretLocator::Follow(AtspiAccessible* text) {
    if (text != followed_) {
        GError* error = nullptr;
        const guint process = atspi_accessible_get_process_id(text, &error);
        if (error) {
            LOG(WARNING) << "caret: the focused text's process is not known: " << TakeError(error);
            Forget();
            return;
        }
        Forget();
        followed_ = static_cast<AtspiAccessible*>(g_object_ref(text));
        followed_process_ = static_cast<int>(process);
        VLOG(1) << "caret: following the focused text of process " << followed_process_;
    }
    Reread();
}

void AtspiCaretLocator::Forget() {
    if (followed_) g_object_unref(followed_);
    followed_ = nullptr;
    followed_process_ = 0;
    Publish(std::nullopt);
}

void AtspiCaretLocator::Reread() {
    if (!HasState(followed_, ATSPI_STATE_FOCUSED)) {
        Forget();
        return;
    }
    AtspiText* text = atspi_accessible_get_text_iface(followed_);
    if (!text) {
        Forget();
        return;
    }
    GError* error = nullptr;
    std::string failed;
    gint offset = atspi_text_get_caret_offset(text, &error);
    if (error) failed = "its caret offset: " + TakeError(error);
    gint count = failed.empty() ? atspi_text_get_character_count(text, &error) : 0;
    if (failed.empty() && error) failed = "its length: " + TakeError(error);
    std::optional<Reading> reading;
    if (failed.empty() && offset >= 0) {
        // At the end of the text there is no character at the caret. Toolkits that place one
        // there anyway give the right line even after a closing line break; for the others
        // the character before ends where the caret stands.
        const bool past_end = count > 0 && offset >= count;
        AtspiRect* box = atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, &error);
        bool after_box = false;
        if (past_end && (error || !box || box->height <= 0)) {
            g_clear_error(&error);
            g_free(box);
            box = atspi_text_get_character_extents(text, count - 1, ATSPI_COORD_TYPE_SCREEN, &error);
            after_box = true;
        }
        if (error) {
            failed = "the extents at its caret: " + TakeError(error);
        } else if (box && box->height > 0) {
            Reading r;
            r.process = followed_process_;
            r.caret.x = after_box ? box->x + box->width : box->x;
            r.caret.top = box->y;
            r.caret.bottom = box->y + box->height;
            if (after_box && EndsWithLineBreak(text, count)) {
                // The caret stands on the empty line below, at the margin the text starts at.
                AtspiRect* first = atspi_text_get_character_extents(text, 0, ATSPI_COORD_TYPE_SCREEN, &error);
                g_clear_error(&error);
                r.caret.x = first && first->height > 0 ? first->x : box->x;
                g_free(first);
                r.caret.top = box->y + box->height;
                r.caret.bottom = r.caret.top + box->height;
            }
            reading = r;
        }
        g_free(box);
    }
    g_object_unref(text);
    // A text that keeps failing is reported when it starts to, not at every caret move.
    if (!failed.empty() && !read_failed_)
        LOG(WARNING) << "caret: the focused text of process " << followed_process_ << " does not tell " << failed;
    read_failed_ = !failed.empty();
    if (reading) {
        VLOG(1) << "caret: at " << reading->caret.x << "," << reading->caret.top << "-" << reading->caret.bottom;
    }
    Publish(reading);
}

void AtspiCaretLocator::FindFocusedText(AtspiAccessible* within) {
    int budget = kMaxSearchNodes;
    search_deadline_ = std::chrono::steady_clock::now() + kMaxSearchTime;
    AtspiAccessible* found = nullptr;
    if (within) {
        found = SearchFocusedText(within, 0, &budget);
    } else {
        // Every application's active windows.
        AtspiAccessible* desktop = atspi_get_desktop(0);
        GError* error = nullptr;
        const gint apps = desktop ? atspi_accessible_get_child_count(desktop, &error) : 0;
        if (error) LOG(WARNING) << "caret: the applications on the bus cannot be listed: " << TakeError(error);
        // An application or window that went away while it was listed has nothing to find.
        for (gint a = 0; a < apps && !found && budget > 0 && SearchTimeLeft(); ++a) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, &error);
            if (error) g_clear_error(&error);
            if (!app) continue;
            const gint windows = atspi_accessible_get_child_count(app, &error);
            if (error) g_clear_error(&error);
            for (gint w = 0; w < windows && !found && budget > 0 && SearchTimeLeft(); ++w) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, &error);
                if (error) g_clear_error(&error);
                if (!window) continue;
                if (HasState(window, ATSPI_STATE_ACTIVE)) found = SearchFocusedText(window, 0, &budget);
                g_object_unref(window);
            }
            g_object_unref(app);
        }
        if (desktop) g_object_unref(desktop);
    }
    if (found) {
        Follow(found);
        g_object_unref(found);
    }
}

AtspiAccessible* AtspiCaretLocator::SearchFocusedText(AtspiAccessible* node, int depth, int* budget) {
    if (--*budget < 0 || depth > kMaxSearchDepth) return nullptr;
    if (!SearchTimeLeft()) {
        *budget = 0;
        return nullptr;
    }
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states) g_object_unref(states);
    if (focused && IsText(node)) return static_cast<AtspiAccessible*>(g_object_ref(node));
    if (depth > 0 && !showing) return nullptr;
    GError* error = nullptr;
    // A node that went away while it was searched has nothing to find in it.
    const gint children = atspi_accessible_get_child_count(node, &error);
    if (error) {
        g_clear_error(&error);
        return nullptr;
    }
    for (gint i = 0; i < children && *budget > 0; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        if (error) g_clear_error(&error);
        if (!child) continue;
        AtspiAccessible* found = SearchFocusedText(child, depth + 1, budget);
        g_object_unref(child);
        if (found) return found;
    }
    return nullptr;
}

void AtspiCaretLocator::Publish(std::optional<Reading> reading) {
    std::lock_guard lock(mutex_);
    reading_ = reading;
}

}  // namespace

std::unique_ptr<CaretLocator> CreateAtspiCaretLocator() { return std::make_unique<AtspiCaretLocator>(); }

}  // namespace parlomo
