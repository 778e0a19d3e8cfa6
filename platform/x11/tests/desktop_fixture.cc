/*
 * Runs test waits and helper programs while keeping Qt's event loop turning. PumpUntil is the
 * base. PumpFor, RunPumping, FocusWindowNamed and the TextWindow constructor all wait through it.
 * RunPumping starts a program with QProcess and polls its state instead of blocking. TextWindow
 * starts the text_window program, which writes into files in the window's temporary directory. It
 * waits until "ready" shows in the output file and the editor holds the focus; Text, Keys and
 * Received then reread those files on every call.
 */
#include "platform/x11/tests/desktop_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace parlomo::x11::testing {

// Each round handles up to 10 ms of events, then sleeps 5 ms. The condition is checked once more
// at the deadline, so a change made by the last round still counts.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void PumpFor(std::chrono::milliseconds duration) {
    // The condition never holds, so this always pumps for the whole duration and returns false.
    PumpUntil([] { return false; }, duration);
}

int RunPumping(const std::vector<std::string>& argv, std::string* output, const std::string& input) {
    QProcess process;
    QStringList args;
    // argv[0] is the program and is not passed as an argument; argv.at(0) throws on an empty
    // vector.
    for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
    process.start(QString::fromStdString(argv.at(0)), args);
    if (!process.waitForStarted(5000)) return -1;
    if (!input.empty()) process.write(input.data(), static_cast<qint64>(input.size()));
    // Closing stdin lets a program that reads its input to the end finish.
    process.closeWriteChannel();
    // Waiting here pumps rather than blocking in waitForFinished, so this program can still answer
    // X requests from the child.
    const bool finished = PumpUntil([&] { return process.state() == QProcess::NotRunning; }, 20s);
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (output) *output = process.readAllStandardOutput().toStdString();
    // A crash counts as -1 whatever exit code Qt reports.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string joined;
    for (const auto& a : args) joined += " " + a;
    // The failure message carries the arguments, e.g. "xdotool keydown ctrl".
    ASSERT_EQ(RunPumping(argv), 0) << "xdotool" << joined;
}

bool FocusWindowNamed(const std::string& title, std::chrono::milliseconds timeout) {
    return PumpUntil([&] {
        std::string id, name;
        // search may print several ids, one per line; only the first is focused.
        if (RunPumping({"xdotool", "search", "--name", title}, &id) != 0 || id.empty()) return false;
        // Its exit code is ignored; success is judged by reading the focus back.
        RunPumping({"xdotool", "windowfocus", id.substr(0, id.find('\n'))});
        return RunPumping({"xdotool", "getwindowfocus", "getwindowname"}, &name) == 0 &&
               name.find(title) != std::string::npos;
    }, timeout);
}

TextWindow::TextWindow() {
    const std::string program = QCoreApplication::applicationDirPath().toStdString() + "/text_window";
    const auto out = dir_ / "out.txt";
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{program, "--text-file", (dir_ / "text.txt").string(), "--keys-file",
                                 (dir_ / "keys.txt").string()},
        std::vector<std::string>{"QT_QPA_PLATFORM=xcb"}, out.string());
    if (!PumpUntil([&] { return testsupport::ReadFile(out).find("ready") != std::string::npos; }))
        throw std::runtime_error("text_window did not start");
    // Keys go where the focus is; wait until the server agrees it is on the editor.
    const bool focused = PumpUntil([] {
        std::string name;
        return RunPumping({"xdotool", "getwindowfocus", "getwindowname"}, &name) == 0 &&
               name.find("Parlomo test editor") != std::string::npos;
    });
    if (!focused) throw std::runtime_error("text_window did not get the keyboard focus");
}

std::string TextWindow::Text() const {
    std::error_code ec;
    // A missing file reads as an empty text.
    if (!std::filesystem::exists(dir_ / "text.txt", ec)) return {};
    return testsupport::ReadFile(dir_ / "text.txt");
}

std::vector<RecordedKey> TextWindow::Keys() const {
    std::vector<RecordedKey> keys;
    std::error_code ec;
    if (!std::filesystem::exists(dir_ / "keys.txt", ec)) return keys;
    std::istringstream lines(testsupport::ReadFile(dir_ / "keys.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        RecordedKey key;
        // Each line holds three whitespace-separated fields; fields missing from a line leave 0 or
        // an empty string.
        fields >> key.key >> key.modifiers >> key.text_hex;
        keys.push_back(key);
    }
    return keys;
}

bool TextWindow::Received(int qt_key, int modifiers) const {
    // Keys rereads the file on every call, so this sees presses that arrived since the last call.
    for (const RecordedKey& k : Keys()) {
        if (k.key == qt_key && k.modifiers == modifiers) return true;
    }
    return false;
}

}  // namespace parlomo::x11::testing
