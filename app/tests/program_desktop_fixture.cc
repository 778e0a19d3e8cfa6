/*
 * Helpers shared by the suites that drive the real program on a private X server: clipboard reads
 * and pastes through xclip, mouse and key input through xdotool, and the fixture's own steps.
 * StartWithScriptedService sets service_ and pid_, so CommandsFrom needs it to have run first;
 * SpeakAsMicrophone only sets the folder's environment, so it must come before the program starts.
 */
#include "app/tests/program_desktop_fixture.h"

#include "platform/text_codec.h"
#include "platform/x11/tests/desktop_fixture.h"

#include <algorithm>

namespace parlomo::testing {

using namespace std::chrono_literals;
using parlomo::x11::testing::RunPumping;
using parlomo::x11::testing::Xdotool;

std::string Utf8(const char16_t* text) { return Utf16ToUtf8(text); }

std::string ClipboardText() {
    std::string text;
    if (RunPumping({"xclip", "-selection", "clipboard", "-o"}, &text) != 0) return {};
    return text;
}

// rfind from position 0 can only match at index 0, so "stop|12|x" starts with "stop|" and "xstop|"
// does not.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

void ClickAt(const ProgramFolder::Geometry& window, Spot spot) {
    Xdotool({"mousemove", std::to_string(window.x + spot.x), std::to_string(window.y + spot.y)});
    Xdotool({"click", "1"});
}

void PasteText(const std::string& text) {
    ASSERT_EQ(RunPumping({"xclip", "-selection", "clipboard"}, nullptr, text), 0);
    Xdotool({"key", "ctrl+v"});
}

void HeldPress(const std::string& down, const std::string& up) {
    // The down lands just after one second begins and the up after the next one begins, so the two
    // fall in different calendar seconds.
    WaitForSecondOffset(100ms);
    Xdotool({"key", down});
    WaitForNextSecond(300ms);
    Xdotool({"key", up});
}

void ProgramDesktopTest::StartWithScriptedService(const std::string& settings) {
    service_ = std::make_unique<testsupport::ScriptedSpeechService>();
    ASSERT_TRUE(service_->listening()) << "port 2225 stayed busy";
    if (!settings.empty()) folder_.WriteSettings(settings);
    pid_ = folder_.Start().pid();
    ASSERT_TRUE(folder_.WaitForWindow(pid_)) << "the program shows no window";
    // Only the announcement has no '|' and is not "stop_quick"; "start|af_ZA" and "stop|0|…" do
    // not count.
    ASSERT_GE(service_->WaitForCommand(
                  [](const std::string& c) { return c.find('|') == std::string::npos && c != "stop_quick"; }),
              0)
        << "no language announced";
}

void ProgramDesktopTest::SpeakAsMicrophone(const std::string& sentence, std::chrono::milliseconds* hold) {
    const std::string bare = (folder_.path() / "bare.wav").string();
    const std::string wav = (folder_.path() / "speech.wav").string();
    ASSERT_EQ(RunPumping({"espeak-ng", "-v", "en-us+f2", "-s", "140", "-w", bare, sentence}), 0);
    // The 0.3 s of silence at each end keeps the first and last words clear of the press's edges.
    ASSERT_EQ(RunPumping({"sox", bare, wav, "pad", "0.3", "0.3"}), 0);
    std::string seconds;
    ASSERT_EQ(RunPumping({"soxi", "-D", wav}, &seconds), 0);
    *hold = std::chrono::milliseconds(static_cast<int>(std::stod(seconds) * 1000) + 800);
    folder_.AddEnvironment("PARLOMO_SPEECH_WAV=" + wav);
}

std::vector<std::string> ProgramDesktopTest::CommandsFrom(size_t from) const {
    std::vector<std::string> all = service_->Commands();
    // min clamps `from`, so an index past the end gives an empty list.
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
}

}  // namespace parlomo::testing
