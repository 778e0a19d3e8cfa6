#pragma once
// The real program started from a desktop test, in a private program folder: res/, runj.sh,
// speech_service and web_services are links to the built ones, custom.ini is the test's own, and the
// log, the message log, the speech service's log and the single-instance lock all stay in
// the folder. Message boxes go to the message log instead of the screen.
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlomo::testing {

class ProgramFolder {
public:
    // `with_launcher` false leaves runj.sh out, as a broken installation would.
    explicit ProgramFolder(bool with_launcher = true);
    ~ProgramFolder();  // ends the programs started here and any speech service they started

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path settings() const { return dir_ / "custom.ini"; }
    void WriteSettings(const std::string& text) const;
    // Environment entries (NAME=value) for one more variable of every program started.
    void AddEnvironment(std::string entry) { extra_env_.push_back(std::move(entry)); }

    // Starts the program with `args`; it runs until the folder goes away or Stop.
    testsupport::ChildProcess& Start(const std::vector<std::string>& args = {});
    // Runs another copy of the program to its end (at most `timeout`); its exit status, -1
    // when it did not end.
    int RunToEnd(std::chrono::milliseconds timeout, const std::vector<std::string>& args = {});

    // The `index`-th program started here, and how many were.
    testsupport::ChildProcess& Program(size_t index) { return *programs_.at(index); }
    size_t ProgramCount() const { return programs_.size(); }
    // What the `index`-th program started here printed (runj.sh's lines land there too).
    std::string Output(size_t index) const;
    // Lines of the message log so far.
    std::vector<std::string> Messages() const;
    bool WaitForMessage(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The web services' report store (the default under XDG_STATE_HOME, which points here).
    std::filesystem::path ReportStore() const { return dir_ / "state" / "parlomo" / "web_services.sqlite"; }
    // The speech service's log (runj.sh appends there).
    std::string SpeechServiceLog() const;

    // The names (titles) of the X windows of process `pid`; the main window's title is its
    // status line.
    static std::vector<std::string> WindowNames(int pid);
    // Waits until one of the windows of `pid` is named `title`.
    static bool WaitForTitle(int pid, const std::string& title,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // A window as X shows it: its position on the screen and its size.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        std::string size() const { return std::to_string(width) + "x" + std::to_string(height); }
    };
    // The windows of `pid` that are shown now.
    static std::vector<Geometry> VisibleWindows(int pid);
    // Their sizes ("230x312").
    static std::vector<std::string> VisibleWindowSizes(int pid);
    // Waits until `pid` shows a window of `size` ("230x312"); nullopt after `timeout`.
    static std::optional<Geometry> WaitForVisibleWindow(int pid, const std::string& size,
                                                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until `pid` has an X window (its main window exists, so its keys are grabbed).
    static bool WaitForWindow(int pid, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Ends the speech service and the web services that runj.sh started from this folder.
    void StopSpeechService() const;

private:
    std::vector<std::string> Environment() const;
    // Ends (SIGTERM, then SIGKILL after a grace) every process running `program`, as its
    // own program or as the script of a shell.
    static void EndProcessesRunning(const std::string& program);

    testsupport::TempDir dir_;
    std::vector<std::string> extra_env_;
    std::vector<std::unique_ptr<testsupport::ChildProcess>> programs_;
};

// The folder of the running test program: build/bin, where the program and its helpers are.
std::filesystem::path BinFolder();

// Waits until the calendar clock is `offset` past a whole second (so that what follows
// happens within one second, or crosses the next one at a known point).
// Both pump the event loop while they wait.
void WaitForSecondOffset(std::chrono::milliseconds offset);
// Waits until the calendar clock is `offset` into the second after the current one.
void WaitForNextSecond(std::chrono::milliseconds offset);

}  // namespace parlomo::testing
