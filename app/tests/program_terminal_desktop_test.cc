// The real program dictating into a real xterm on a private X server: the recognized text
// arrives in the program that runs in the terminal, not a Ctrl+V control character.
#include "app/tests/program_desktop_fixture.h"
#include "app/tests/recording_xterm.h"
#include "platform/x11/tests/desktop_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace parlomo::testing {
namespace {

using namespace std::chrono_literals;
using parlomo::x11::testing::PumpFor;
using parlomo::x11::testing::PumpUntil;
using parlomo::x11::testing::RecordingXterm;

TEST_F(ProgramDesktopTest, DictationLandsInAnXterm) {
    RecordingXterm xterm;
    ASSERT_NO_FATAL_FAILURE(StartWithScriptedService());
    service_->SetStopScript([](const std::string& token, const std::string&) -> std::optional<std::string> {
        if (token == "0") return std::nullopt;  // the start-up stop
        return R"({"token":")" + token + R"(","text":"dictated into a terminal"})";
    });
    const int handled = service_->StopsHandled();
    HeldPress();
    ASSERT_TRUE(PumpUntil([&] { return service_->StopsHandled() > handled; }));
    EXPECT_TRUE(PumpUntil([&] { return xterm.Typed() == "dictated into a terminal"; }, 30s))
        << "the terminal read: " << xterm.Typed();
    PumpFor(300ms);  // a second paste, or a stray control character, would show by now
    EXPECT_EQ(xterm.Typed(), "dictated into a terminal");
}

}  // namespace
}  // namespace parlomo::testing
