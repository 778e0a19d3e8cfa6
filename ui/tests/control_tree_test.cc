/*
 * Checks the control tree without any widgets. A fixture parses one layout into a paint manager
 * and records every notification. Each test drives controls directly and compares the recorded
 * type, sender name and wParam. A Watcher plays the part of a view to see the observer calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/layout_parser.h"
#include "ui/paint_manager.h"

namespace ui {
namespace {

struct Recorded {
    std::string type;
    std::u16string sender;
    std::uint64_t wparam;
    bool operator==(const Recorded&) const = default;
};

// Notifications without a sender record an empty name.
class Recorder : public INotifyUI {
public:
    void Notify(TNotifyUI& msg) override {
        seen.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : u"", msg.wParam});
    }
    std::vector<Recorded> seen;
};

class Watcher : public ControlObserver {
public:
    void OnControlChanged(CControlUI* c, ControlChange what) override { changes.push_back({c, what}); }
    void OnControlAdded(CControlUI* c) override { added.push_back(c); }
    void OnControlRemoving(CControlUI* c) override { removing.push_back(c); }
    std::vector<std::pair<CControlUI*, ControlChange>> changes;
    std::vector<CControlUI*> added;
    std::vector<CControlUI*> removing;
};

std::unique_ptr<CControlUI> Parse(const char* xml) {
    LayoutResult layout = ParseLayout(xml);
    // A parse failure fails the test with the parser's message, but whatever root the result holds
    // is still returned.
    EXPECT_TRUE(layout.ok()) << layout.error;
    return std::move(layout.root);
}

class ControlTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Holds one of each kind of control under test; "languages" starts empty for children
        // added at run time.
        pm.AttachRoot(Parse(R"(<Window><VerticalLayout name="root">
            <Button name="ok" text="OK"/>
            <Option name="a" group="g" selected="true"/><Option name="b" group="g"/>
            <Option name="single"/>
            <Edit name="edit"/>
            <List name="list"><ListHeader><ListHeaderItem text="c0"/><ListHeaderItem text="c1"/></ListHeader></List>
            <VerticalLayout name="languages"/>
          </VerticalLayout></Window>)"));
        // Added after the tree is attached, so only notifications caused by the tests are
        // recorded.
        pm.AddNotifier(&recorder);
    }
    CPaintManagerUI pm;
    Recorder recorder;
};

TEST_F(ControlTree, ControlsAddedAtRunTimeAreFoundByNameWithTheirTags) {
    auto* languages = pm.FindControlAs<CContainerUI>(u"languages");
    ASSERT_NE(languages, nullptr);
    // Names are lang_ plus a capital from i % 26 and a small letter from i / 26: i 0 gives
    // lang_Aa, and i 27 gives lang_Bb.
    for (int i = 0; i < 119; ++i) {
        auto button = std::make_unique<CButtonUI>();
        button->SetName(u"lang_" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                        std::u16string(1, static_cast<char16_t>(u'a' + i / 26)));
        button->SetTag(i);
        languages->Add(std::move(button));
    }
    EXPECT_EQ(languages->GetCount(), 119u);
    CControlUI* last = pm.FindControl(u"lang_Oe");  // 118 = 14 + 4 * 26
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetTag(), 118);
    EXPECT_EQ(last->GetManager(), &pm);
    EXPECT_EQ(last->GetParent(), languages);

    // Controls added at run time notify like the others.
    last->Activate();
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0], (Recorded{"click", u"lang_Oe", 0}));

    EXPECT_TRUE(languages->Remove(last));
    EXPECT_EQ(pm.FindControl(u"lang_Oe"), nullptr);
    EXPECT_FALSE(languages->Remove(pm.FindControl(u"ok")));  // not its child
}

TEST_F(ControlTree, ClickIsSentOnlyByVisibleEnabledControls) {
    CControlUI* ok = pm.FindControl(u"ok");
    // Activate reports whether a click was sent: false once disabled, and false again when hidden
    // though enabled.
    EXPECT_TRUE(ok->Activate());
    ok->SetEnabled(false);
    EXPECT_FALSE(ok->Activate());
    ok->SetEnabled(true);
    ok->SetVisible(false);
    EXPECT_FALSE(ok->Activate());
    EXPECT_EQ(recorder.seen, (std::vector<Recorded>{{"click", u"ok", 0}}));
}

TEST_F(ControlTree, GroupedOptionsAreExclusiveAndReportTheirChange) {
    auto* a = pm.FindControlAs<COptionUI>(u"a");
    auto* b = pm.FindControlAs<COptionUI>(u"b");
    auto* single = pm.FindControlAs<COptionUI>(u"single");
    // Selecting b takes the selection away from a, which is in the same group.
    b->Activate();
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    b->Activate();  // a grouped option stays selected: no second change
    EXPECT_TRUE(b->IsSelected());
    // An ungrouped option toggles on each activation, so two activations leave it unselected, with
    // a change reported each time.
    single->Activate();
    single->Activate();
    EXPECT_FALSE(single->IsSelected());
    EXPECT_EQ(recorder.seen, (std::vector<Recorded>{{"click", u"b", 0},
                                                    {"selectchanged", u"b", 0},
                                                    {"click", u"b", 0},
                                                    {"click", u"single", 0},
                                                    {"selectchanged", u"single", 0},
                                                    {"click", u"single", 0},
                                                    {"selectchanged", u"single", 0}}));
}

TEST_F(ControlTree, ListRowsSelectionAndRowClicks) {
    auto* list = pm.FindControlAs<CListUI>(u"list");
    // AddRow returns the new row's index; a row may hold more cells than the two header columns.
    EXPECT_EQ(list->AddRow({u"music", u"website", u"http://127.0.0.1/"}), 0u);
    EXPECT_EQ(list->AddRow({u"\u8ba1\u7b97\u5668", u"file"}), 1u);
    EXPECT_EQ(list->AddRow({u"docs", u"Folder", u"/tmp"}), 2u);
    EXPECT_EQ(list->GetItemText(1, 0), u"\u8ba1\u7b97\u5668");
    EXPECT_EQ(list->GetItemText(1, 2), u"");  // missing cell
    EXPECT_EQ(list->GetItemText(9, 0), u"");  // missing row
    EXPECT_EQ(list->GetCurSel(), -1);

    // Only rows 0 to 2 exist, so row 3 sends nothing; a successful click sends itemselect and then
    // itemclick, with the row in wParam.
    EXPECT_FALSE(list->ClickItem(3));
    EXPECT_TRUE(list->ClickItem(2));
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_EQ(recorder.seen, (std::vector<Recorded>{{"itemselect", u"list", 2}, {"itemclick", u"list", 2}}));

    // Removing a row above the selection keeps the same row selected; removing it clears.
    list->RemoveRow(0);
    // The selected row moves from 2 to 1 as the row above it goes.
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(list->GetItemText(1, 0), u"docs");
    list->RemoveRow(1);
    EXPECT_EQ(list->GetCurSel(), -1);
    list->RemoveAll();
    EXPECT_EQ(list->GetRowCount(), 0u);
}

TEST_F(ControlTree, TypingIntoAnEditReportsTheChange) {
    auto* edit = pm.FindControlAs<CEditUI>(u"edit");
    // Text set by the program sends nothing, and typing the same text twice reports it only once.
    edit->SetText(u"set by the program");
    edit->SetTextByUser(u"typed");
    edit->SetTextByUser(u"typed");
    EXPECT_EQ(edit->GetText(), u"typed");
    EXPECT_EQ(recorder.seen, (std::vector<Recorded>{{"textchanged", u"edit", 0}}));
}

TEST_F(ControlTree, TheObserverSeesChangesAdditionsAndRemovals) {
    Watcher watcher;
    pm.SetObserver(&watcher);
    CControlUI* ok = pm.FindControl(u"ok");
    ok->SetText(u"Fine");
    ok->SetText(u"Fine");  // no change, no call
    // Only Text, Colors and Visible are counted; an empty normal image on a button that has none
    // is no change.
    ok->SetBkColor(0xFF0000FF);
    ok->SetNormalImage(u"");
    ok->SetVisible(false);
    ASSERT_EQ(watcher.changes.size(), 3u);
    EXPECT_EQ(watcher.changes[0].second, ControlChange::Text);
    EXPECT_EQ(watcher.changes[1].second, ControlChange::Colors);
    EXPECT_EQ(watcher.changes[2].second, ControlChange::Visible);

    auto* languages = pm.FindControlAs<CContainerUI>(u"languages");
    CControlUI* added = languages->Add(std::make_unique<CButtonUI>());
    EXPECT_EQ(watcher.added, std::vector<CControlUI*>{added});
    // RemoveAll reports each child through OnControlRemoving.
    languages->RemoveAll();
    EXPECT_EQ(watcher.removing, std::vector<CControlUI*>{added});
    // Unhooked before the watcher goes out of scope.
    pm.SetObserver(nullptr);
}

TEST(ResourcePaths, WindowsStylePathsResolveAgainstTheResourceFolder) {
    // Backslash separators become slashes under the resource folder, and absolute paths are kept
    // as given.
    CPaintManagerUI::SetResourcePath("/opt/parlomo/");
    EXPECT_EQ(CPaintManagerUI::ResolveResource(u"res\\Menu\\OpenStatus.png"),
              std::filesystem::path("/opt/parlomo/res/Menu/OpenStatus.png"));
    EXPECT_EQ(CPaintManagerUI::ResolveResource(u"/abs/x.png"), std::filesystem::path("/abs/x.png"));
    // An empty resource folder falls back to the instance path, here the folder of the test
    // binary.
    CPaintManagerUI::SetResourcePath("");
    EXPECT_EQ(CPaintManagerUI::ResolveResource(u"res/a.png"), CPaintManagerUI::GetInstancePath() / "res/a.png");
    EXPECT_TRUE(std::filesystem::exists(CPaintManagerUI::GetInstancePath() / "ui_layout_tests"));
}

}  // namespace
}  // namespace ui
