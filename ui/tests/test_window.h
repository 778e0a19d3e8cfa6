/*
 * Test helpers that give each WindowImplBase test a layout on disk and a window that records what
 * reaches it. PrepareResources writes the layout under <dir>/res and sets the resource path; it
 * must run before TestWindow::Create, which loads its skin file from there. TestWindow's overrides
 * append to public vectors (clicks, messages, timers) that tests read and clear directly. Public
 * fields steer how it closes and whether timers keep firing.
 */
#pragma once
// A window for the tests: its layout comes from a temporary resource folder, and it
// records what reaches its overridable parts.
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "ui/controls.h"
#include "ui/window_impl_base.h"

namespace ui::test_support {

// The tests look up these names: PopWnd and close for clicks, first and second as one option
// group, status for inline image markup, CustomList with three columns, and languages as an empty
// container for controls added at run time.
inline constexpr const char* kTestLayout = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200">
  <VerticalLayout name="root" bkcolor="#FFFFFFFF">
    <Text name="voice_text" text="Please hold down the voice key to speak" textcolor="#FF000000"/>
    <Label name="status" text="Auto start &lt;i res\on.png&gt;"/>
    <HorizontalLayout name="buttons" height="30">
      <Button name="PopWnd" text="Pop"/>
      <Button name="close" text="Close"/>
      <Option name="first" group="side" text="First" selected="true"/>
      <Option name="second" group="side" text="Second"/>
    </HorizontalLayout>
    <Edit name="title"/>
    <List name="CustomList">
      <ListHeader><ListHeaderItem text="Word"/><ListHeaderItem text="Kind"/><ListHeaderItem text="Target"/></ListHeader>
    </List>
    <VerticalLayout name="languages"/>
  </VerticalLayout>
</Window>)";

// Writes the test layout as <dir>/res/test.xml and points the resource path at <dir>.
inline void PrepareResources(const testsupport::TempDir& dir, const std::string& layout = kTestLayout) {
    std::filesystem::create_directories(dir / "res");
    testsupport::WriteFile(dir / "res" / "test.xml", layout);
    // SetResourcePath is a static setting, so a later PrepareResources call repoints every window
    // created after it.
    CPaintManagerUI::SetResourcePath(dir.path());
}

class TestWindow : public WindowImplBase {
public:
    std::u16string GetWindowClassName() const override { return u"ZoviroZovedovovu"; }
    std::u16string GetSkinFolder() override { return u"res"; }
    std::u16string GetSkinFile() override { return skin_file; }

    void InitWindow() override {
        // Records whether the layout's controls already exist when InitWindow runs.
        init_saw_voice_text = FindControl(u"voice_text") != nullptr;
        ++init_calls;
    }
    void OnClick(TNotifyUI& msg) override {
        clicks.push_back(msg.pSender->GetName());
        // A click on "close" ends the window with close_result, which ShowModal then returns.
        if (msg.pSender->GetName() == u"close") Close(close_result);
    }
    bool HandleMessage(const WindowMessage& msg) override {
        messages.push_back(msg);
        // The message is recorded first, then passed to the base so its default handling still
        // takes place.
        return WindowImplBase::HandleMessage(msg);
    }
    void OnTimer(std::uint32_t id) override {
        timers.push_back(id);
        // With kill_on_fire left true, each timer is killed on its first tick, so it fires once
        // per SetTimer.
        if (kill_on_fire) KillTimer(id);
        if (id == close_timer) Close(close_result);
    }

    std::u16string skin_file = u"res\\test.xml";
    int init_calls = 0;
    bool init_saw_voice_text = false;
    bool kill_on_fire = true;
    std::uint32_t close_timer = 0;
    int close_result = 1;
    std::vector<std::u16string> clicks;
    std::vector<WindowMessage> messages;
    std::vector<std::uint32_t> timers;
};

}  // namespace ui::test_support
