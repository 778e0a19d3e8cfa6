// Key-up to text: from the release of the voice key to the recognized text in the focused
// window, with the real program on a private X server and a speech service that answers at
// once; beside it, in the same run, the floor of that road: one bare clipboard-plus-paste
// round trip into the same window. Prints median and 95th percentile of both.
//
//   keyup_to_text_bench [--presses N]     (default 50; needs 127.0.0.1:2225 free)
#include "platform/clipboard.h"
#include "platform/key_synthesizer.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_speech_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_server.h"

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kServicePort = testsupport::kSpeechServicePort;
constexpr int kEnUsIndex = 24;
constexpr auto kTextPatience = 5s;

// Runs the Qt event loop for `duration`: this process owns the clipboard during the floor
// rounds and must answer the text window's requests while it waits.
void Pump(std::chrono::milliseconds duration) {
    if (duration <= 0ms) return;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(duration);
    loop.exec();
}

// Pumps until `margin` past the next calendar-second boundary: the program refuses a
// release within the second of its press.
void PumpPastNextSecond(std::chrono::milliseconds margin) {
    auto now = std::chrono::system_clock::now();
    auto next = std::chrono::ceil<std::chrono::seconds>(now + 1ms);
    Pump(std::chrono::duration_cast<std::chrono::milliseconds>(next - now) + margin);
}

double FractionOfSecond() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now - std::chrono::floor<std::chrono::seconds>(now)).count();
}

// Watches the text window's --text-file (rewritten whole on each change) through inotify.
class TextFileWatch {
public:
    explicit TextFileWatch(fs::path file) : file_(std::move(file)) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || inotify_add_watch(fd_, file_.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
            throw std::runtime_error(std::string("inotify: ") + std::strerror(errno));
    }
    ~TextFileWatch() { close(fd_); }

    void Drain() {
        char buffer[4096];
        while (read(fd_, buffer, sizeof buffer) > 0) {
        }
    }

    bool Holds(const std::string& needle) const {
        return testsupport::ReadFile(file_).find(needle) != std::string::npos;
    }

    // The moment `needle` was seen in the file, pumping the event loop meanwhile; nullopt
    // when it did not appear within `patience`.
    std::optional<Clock::time_point> WaitFor(const std::string& needle, std::chrono::milliseconds patience) {
        if (Holds(needle)) return Clock::now();
        std::optional<Clock::time_point> seen;
        QEventLoop loop;
        QSocketNotifier notifier(fd_, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
            Clock::time_point at = Clock::now();
            Drain();
            if (Holds(needle)) {
                seen = at;
                loop.quit();
            }
        });
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(patience);
        loop.exec();
        return seen;
    }

private:
    fs::path file_;
    int fd_ = -1;
};

// Ctrl + `key` as the voice mouse sends it, through XTest.
class MouseKeys {
public:
    MouseKeys() : display_(XOpenDisplay(nullptr)) {
        if (!display_) throw std::runtime_error("cannot open the X display");
        int event, error, major, minor;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
            throw std::runtime_error("the X server has no XTest");
    }
    ~MouseKeys() { XCloseDisplay(display_); }

    void SendCtrl(KeySym key) {
        KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
        KeyCode code = XKeysymToKeycode(display_, key);
        XTestFakeKeyEvent(display_, ctrl, True, 0);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        XTestFakeKeyEvent(display_, ctrl, False, 0);
        XSync(display_, False);
    }

private:
    Display* display_;
};

struct Figures {
    std::vector<double> ms;
    int missed = 0;
};

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintRow(const char* name, const Figures& f) {
    if (f.ms.empty()) {
        std::printf("%-44s  no sample (%d missed)\n", name, f.missed);
        return;
    }
    std::printf("%-44s %5zu %9.2f %9.2f %9.2f %9.2f %7d\n", name, f.ms.size(), Median(f.ms), Percentile(f.ms, 0.95),
                *std::min_element(f.ms.begin(), f.ms.end()), *std::max_element(f.ms.begin(), f.ms.end()), f.missed);
}

void PrintTail(const fs::path& file) {
    std::string text = testsupport::ReadFile(file);
    if (text.empty()) return;
    if (text.size() > 3000) text = "..." + text.substr(text.size() - 3000);
    std::fprintf(stderr, "== %s\n%s\n", file.c_str(), text.c_str());
}

// The scripted service on the program's fixed port; another test may hold it for a while.
// It answers each stop as soon as the command's first read is in, so that no wait for more
// of the command lands in the figures.
std::unique_ptr<testsupport::ScriptedSpeechService> TakeServicePort() {
    if (testsupport::TcpPortOpen(kServicePort))
        std::fprintf(stderr, "keyup_to_text_bench: 127.0.0.1:%d is in use; waiting for the port\n", kServicePort);
    auto service = std::make_unique<testsupport::ScriptedSpeechService>(5min, 0ms);
    if (!service->listening())
        throw std::runtime_error("127.0.0.1:" + std::to_string(kServicePort) + " stayed in use for 5 minutes");
    return service;
}

int Run(int argc, char** argv) {
    int presses = 50;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--presses") presses = std::max(1, std::atoi(argv[++i]));
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();

    // The program's private folder: its layouts, settings in en_US, a launcher that starts
    // nothing (the scripted service is already there), its lock and its log.
    testsupport::TempDir dir;
    fs::create_symlink(bin / "res", dir / "res");
    testsupport::WriteFile(dir / "custom.ini", "[language]\nlanguage=" + std::to_string(kEnUsIndex) + "\n");
    testsupport::WriteFile(dir / "runj.sh", "#!/bin/sh\nexit 0\n");
    fs::permissions(dir / "runj.sh", fs::perms::owner_all);
    fs::create_directory(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    const fs::path text_file = dir / "window.txt";

    testsupport::XvfbServer xvfb;
    std::unique_ptr<testsupport::ScriptedSpeechService> service = TakeServicePort();
    service->SetStopScript(testsupport::ReplyWithText("[before the first press] "));

    testsupport::ChildProcess text_window({(bin / "text_window").string(), "--text-file", text_file.string()}, {},
                                          (dir / "text_window.out").string());
    if (!testsupport::WaitUntil([&] { return testsupport::ReadFile(dir / "text_window.out").find("ready") !=
                                             std::string::npos; })) {
        PrintTail(dir / "text_window.out");
        throw std::runtime_error("the text window did not come up");
    }

    setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    QApplication qt(argc, argv);
    // Its program folder is the private one (PARLOMO_PROGRAM_DIR): its log/ lands there.
    testsupport::ChildProcess parlomo({(bin / "parlomo").string()},
                                      {"PARLOMO_PROGRAM_DIR=" + dir.path().string(),
                                       "PARLOMO_MESSAGE_LOG=" + (dir / "messages.txt").string(),
                                       "XDG_RUNTIME_DIR=" + (dir / "runtime").string()},
                                      (dir / "parlomo.out").string(), dir.path().string());
    // The main window announces the language right after it grabbed the voice keys.
    if (!testsupport::WaitUntil([&] { return service->CountOf("en_US") > 0; }, 30s)) {
        PrintTail(dir / "parlomo.out");
        PrintTail(dir / "messages.txt");
        throw std::runtime_error("the program did not come up");
    }
    Pump(300ms);
    testsupport::RunAndCapture({"xdotool", "search", "--name", "^Parlomo test editor$", "windowfocus", "--sync"});

    TextFileWatch watch(text_file);
    MouseKeys mouse;
    std::unique_ptr<parlomo::Clipboard> clipboard = parlomo::CreateClipboard();
    std::unique_ptr<parlomo::KeySynthesizer> keys = parlomo::CreateKeySynthesizer();
    Figures keyup, floor;
    auto ms_since = [](Clock::time_point t0, Clock::time_point t1) {
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    };

    for (int i = 0; i < presses; ++i) {
        // A press late in a second might be handled in the next one and make the release
        // come too soon.
        if (FractionOfSecond() > 0.7) PumpPastNextSecond(50ms);
        const std::string pressed = "[press " + std::to_string(i) + "] ";
        service->SetStopScript(testsupport::ReplyWithText(pressed));
        mouse.SendCtrl(XK_backslash);
        PumpPastNextSecond(50ms);
        watch.Drain();
        Clock::time_point released = Clock::now();
        mouse.SendCtrl(XK_slash);
        if (auto seen = watch.WaitFor(pressed, kTextPatience))
            keyup.ms.push_back(ms_since(released, *seen));
        else
            ++keyup.missed;

        // The floor, with the program idle again.
        Pump(100ms);
        const std::string pasted = "[paste " + std::to_string(i) + "] ";
        watch.Drain();
        Clock::time_point started = Clock::now();
        clipboard->SetText(std::u16string(pasted.begin(), pasted.end()));
        keys->SendPaste();
        if (auto seen = watch.WaitFor(pasted, kTextPatience))
            floor.ms.push_back(ms_since(started, *seen));
        else
            ++floor.missed;
    }

    std::printf("key-up to text in the focused window, Xvfb, speech service answering at once\n");
    std::printf("%-44s %5s %9s %9s %9s %9s %7s\n", "", "n", "median ms", "p95 ms", "min ms", "max ms", "missed");
    PrintRow("release Ctrl+/ -> text in window (program)", keyup);
    PrintRow("clipboard + Ctrl+V -> text in window (floor)", floor);
    if (!keyup.ms.empty() && !floor.ms.empty())
        std::printf("the program adds %.2f ms (median) to the floor\n", Median(keyup.ms) - Median(floor.ms));
    if (keyup.missed > 0 || floor.missed > 0) {
        PrintTail(dir / "messages.txt");
        PrintTail(dir / "log" / "parlomo.WARNING");
    }
    return keyup.ms.empty() || floor.ms.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "keyup_to_text_bench: %s\n", e.what());
        return 1;
    }
}
