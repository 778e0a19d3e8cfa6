/*
 * Builds a private program folder of links to the built program and its helpers, starts copies of
 * the program inside it with an environment that keeps logs, messages and runtime state there, and
 * reads back their output files and X windows through xdotool. Every wait polls through the X test
 * fixture's PumpUntil, so the test's own windows keep being served while it waits. Each program
 * started gets an index in start order, and Output and Program take that index. Teardown stops the
 * started programs first, then ends the detached launcher and services, which it finds by their
 * command lines under /proc.
 */
#include "app/tests/program_under_test.h"

#include "platform/x11/tests/desktop_fixture.h"
#include "tests/support/wait_until.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace parlomo::testing {
namespace fs = std::filesystem;
using parlomo::x11::testing::RunPumping;

std::filesystem::path BinFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

namespace {

// Pumps until the calendar clock reaches `target` (the UI thread keeps serving meanwhile).
void PumpUntilClock(std::chrono::system_clock::time_point target) {
    // The wait is capped at three seconds and its outcome is not checked, so the caller simply
    // carries on once the cap is reached.
    parlomo::x11::testing::PumpUntil([target] { return std::chrono::system_clock::now() >= target; },
                                     std::chrono::seconds(3));
}

}  // namespace

// Example: at 05.700 with an offset of 200 ms, the target 05.200 has already passed, so the wait
// runs to 06.200; with 900 ms it ends at 05.900, in the same second.
void WaitForSecondOffset(std::chrono::milliseconds offset) {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto second = floor<seconds>(now);
    auto target = second + offset;
    if (target <= now) target += seconds(1);
    PumpUntilClock(target);
}

void WaitForNextSecond(std::chrono::milliseconds offset) {
    using namespace std::chrono;
    // Unlike WaitForSecondOffset, this always crosses into the next second: at 05.100 with 900 ms
    // it waits until 06.900, even though 05.900 still lies ahead.
    PumpUntilClock(floor<seconds>(system_clock::now()) + seconds(1) + offset);
}

ProgramFolder::ProgramFolder(bool with_launcher) {
    const fs::path bin = BinFolder();
    // res is linked as a directory and the executables as file links, so the program finds its
    // helpers beside itself in the private folder.
    fs::create_directory_symlink(bin / "res", dir_ / "res");
    fs::create_symlink(bin / "speech_service", dir_ / "speech_service");
    fs::create_symlink(bin / "web_services", dir_ / "web_services");
    if (with_launcher) fs::create_symlink(bin / "runj.sh", dir_ / "runj.sh");
    fs::create_directory(dir_ / "runtime");
    // The folder is XDG_RUNTIME_DIR for the programs, and the XDG base directory rules expect mode
    // 0700 for it; replace clears any other bits.
    fs::permissions(dir_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
}

ProgramFolder::~ProgramFolder() {
    // Programs are stopped before the /proc search for services, so a program still running cannot
    // start a service after that search.
    for (auto& program : programs_) program->stop();
    StopSpeechService();
}

void ProgramFolder::WriteSettings(const std::string& text) const { testsupport::WriteFile(settings(), text); }

std::vector<std::string> ProgramFolder::Environment() const {
    std::vector<std::string> env = {
        "PARLOMO_PROGRAM_DIR=" + path().string(),
        "PARLOMO_MESSAGE_LOG=" + (dir_ / "messages.txt").string(),
        "PARLOMO_LOG_DIR=" + (dir_ / "service-log").string(),
        "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
        // The web services' report store, and anything else kept as state, stay here.
        "XDG_STATE_HOME=" + (dir_ / "state").string(),
        "QT_QPA_PLATFORM=xcb",
    };
    // Entries from AddEnvironment come after the fixed entries.
    env.insert(env.end(), extra_env_.begin(), extra_env_.end());
    return env;
}

testsupport::ChildProcess& ProgramFolder::Start(const std::vector<std::string>& args) {
    // The name is built from the count before the push, so the first program writes program-0.out,
    // which is the name Output(0) reads.
    const std::string output = (dir_ / ("program-" + std::to_string(programs_.size()) + ".out")).string();
    std::vector<std::string> argv = {(BinFolder() / "parlomo").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Started inside the private folder, its program folder (PARLOMO_PROGRAM_DIR), where its log/ lands.
    programs_.push_back(std::make_unique<testsupport::ChildProcess>(argv, Environment(), output, path().string()));
    return *programs_.back();
}

int ProgramFolder::RunToEnd(std::chrono::milliseconds timeout, const std::vector<std::string>& args) {
    testsupport::ChildProcess& program = Start(args);
    int status = program.wait(timeout);
    // A negative status means the program did not end within the timeout; stopping it keeps it
    // from running on past the call.
    if (status < 0) program.stop();
    return status;
}

std::string ProgramFolder::Output(size_t index) const {
    std::error_code ec;
    fs::path file = dir_ / ("program-" + std::to_string(index) + ".out");
    return fs::exists(file, ec) ? testsupport::ReadFile(file) : std::string();
}

std::vector<std::string> ProgramFolder::Messages() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "messages.txt");
    // When the log does not exist yet, the stream fails and the result is an empty list.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool ProgramFolder::WaitForMessage(const std::string& text, std::chrono::milliseconds timeout) const {
    return parlomo::x11::testing::PumpUntil(
        [&] {
            // The log is read again on each poll, and a line must equal `text` as a whole.
            for (const std::string& line : Messages())
                if (line == text) return true;
            return false;
        },
        timeout);
}

std::string ProgramFolder::SpeechServiceLog() const {
    std::error_code ec;
    fs::path log = dir_ / "service-log" / "speech_service.log";
    return fs::exists(log, ec) ? testsupport::ReadFile(log) : std::string();
}

std::vector<std::string> ProgramFolder::WindowNames(int pid) {
    std::string ids;
    std::vector<std::string> names;
    // Any nonzero exit from the search gives an empty list.
    if (RunPumping({"xdotool", "search", "--pid", std::to_string(pid)}, &ids) != 0) return names;
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);) {
        std::string name;
        // Blank id lines and windows whose name cannot be read are skipped; the newline that
        // xdotool prints is stripped next.
        if (id.empty() || RunPumping({"xdotool", "getwindowname", id}, &name) != 0) continue;
        while (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(name);
    }
    return names;
}

std::vector<ProgramFolder::Geometry> ProgramFolder::VisibleWindows(int pid) {
    std::string ids;
    std::vector<Geometry> windows;
    if (RunPumping({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &ids) != 0) return windows;
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);) {
        std::string shell;
        if (id.empty() || RunPumping({"xdotool", "getwindowgeometry", "--shell", id}, &shell) != 0) continue;
        // WINDOW=…, X=…, Y=…, WIDTH=…, HEIGHT=…, SCREEN=… one per line
        Geometry g;
        int found = 0;
        std::istringstream values(shell);
        for (std::string line; std::getline(values, line);) {
            auto equals = line.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = line.substr(0, equals);
            // Only X, Y, WIDTH and HEIGHT are stored; WINDOW, SCREEN and anything else are passed
            // over.
            int* field = key == "X" ? &g.x : key == "Y" ? &g.y : key == "WIDTH" ? &g.width : key == "HEIGHT" ? &g.height : nullptr;
            if (!field) continue;
            *field = std::stoi(line.substr(equals + 1));
            ++found;
        }
        // A window is kept only when four of the stored keys were read.
        if (found == 4) windows.push_back(g);
    }
    return windows;
}

std::vector<std::string> ProgramFolder::VisibleWindowSizes(int pid) {
    std::vector<std::string> sizes;
    for (const Geometry& g : VisibleWindows(pid)) sizes.push_back(g.size());
    return sizes;
}

std::optional<ProgramFolder::Geometry> ProgramFolder::WaitForVisibleWindow(int pid, const std::string& size,
                                                                           std::chrono::milliseconds timeout) {
    std::optional<Geometry> shown;
    parlomo::x11::testing::PumpUntil(
        [&] {
            for (const Geometry& g : VisibleWindows(pid))
                if (g.size() == size) shown = g;
            return shown.has_value();
        },
        timeout);
    return shown;
}

bool ProgramFolder::WaitForTitle(int pid, const std::string& title, std::chrono::milliseconds timeout) {
    return parlomo::x11::testing::PumpUntil(
        [&] {
            for (const std::string& name : WindowNames(pid))
                if (name == title) return true;
            return false;
        },
        timeout);
}

bool ProgramFolder::WaitForWindow(int pid, std::chrono::milliseconds timeout) {
    // Any named window of the process counts, not only the main one.
    return parlomo::x11::testing::PumpUntil([&] { return !WindowNames(pid).empty(); }, timeout);
}

void ProgramFolder::StopSpeechService() const {
    // runj.sh starts the services detached, so they are no children of ours: find them by
    // their program paths inside this folder and end those processes by their ids. The
    // launcher goes first (it runs as "sh runj.sh"): one still at work would otherwise
    // start a service after the search, which then outlives the folder and holds its port.
    EndProcessesRunning((path() / "runj.sh").string());
    for (const char* service : {"speech_service", "web_services"}) EndProcessesRunning((path() / service).string());
}

void ProgramFolder::EndProcessesRunning(const std::string& program) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only the numeric entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // The program itself, or a shell running it as a script.
        auto runs = [&entry, &program] {
            std::ifstream cmdline(entry.path() / "cmdline");
            std::string argv0, argv1;
            // cmdline holds NUL-separated arguments; a process that has gone away cannot be read
            // and counts as not running.
            if (!std::getline(cmdline, argv0, '\0')) return false;
            if (argv0 == program) return true;
            // The second argument covers a shell started as "sh runj.sh", whose first argument is
            // the shell itself.
            return std::getline(cmdline, argv1, '\0') && argv1 == program;
        };
        if (!runs()) continue;
        // The name is known to be all digits here, so stol can convert it.
        pid_t pid = static_cast<pid_t>(std::stol(name));
        kill(pid, SIGTERM);
        // A zombie left for its reaper has an empty command line: that counts as ended.
        if (!testsupport::WaitUntil([&runs] { return !runs(); }, std::chrono::seconds(5))) kill(pid, SIGKILL);
    }
}

}  // namespace parlomo::testing
