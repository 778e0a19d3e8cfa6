#pragma once
// The fixture of the suites that run the real program on a private X server: a program
// folder, the speech service it talks to (scripted, or the real one through runj.sh with a
// spoken sentence as its microphone) and the helpers every such suite uses.
#include "app/tests/program_under_test.h"
#include "tests/support/scripted_speech_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace parlomo::testing {

inline constexpr int kWebServicesPort = 2226;

std::string Utf8(const char16_t* text);
// What the CLIPBOARD selection holds now ("" when nothing).
std::string ClipboardText();
bool StartsWith(const std::string& text, const std::string& prefix);

// A point in a window, from its top left corner (measured on a screenshot of the window).
struct Spot {
    int x, y;
};
// Moves the mouse there and clicks the left button.
void ClickAt(const ProgramFolder::Geometry& window, Spot spot);

// Puts `text` into the focused text field through the clipboard (Ctrl+V). Typing
// characters the keyboard map lacks with xdotool drops some of them now and then.
void PasteText(const std::string& text);

// A press held across one calendar-second boundary, so the release is accepted: dictation
// keys by default, command keys with "ctrl+bracketleft", "ctrl+bracketright".
void HeldPress(const std::string& down = "ctrl+backslash", const std::string& up = "ctrl+slash");

class ProgramDesktopTest : public ::testing::Test {
protected:
    // Starts the program against the scripted service and waits until it has announced
    // its language (its window and voice keys exist by then).
    void StartWithScriptedService(const std::string& settings = "");
    // Makes `sentence`, spoken by espeak-ng, the speech service's microphone for the programs
    // started from the folder; `hold` is how long a press must last to take all of it.
    void SpeakAsMicrophone(const std::string& sentence, std::chrono::milliseconds* hold);
    // The commands that arrived from index `from` on.
    std::vector<std::string> CommandsFrom(size_t from) const;

    ProgramFolder folder_;
    std::unique_ptr<testsupport::ScriptedSpeechService> service_;
    int pid_ = -1;
};

}  // namespace parlomo::testing
