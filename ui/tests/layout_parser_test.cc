/*
 * Tests ParseLayout and LoadLayoutFile. A full layout is parsed, its root is attached to a
 * CPaintManagerUI, and each control is then looked up by name to check the attributes it received.
 * A parameterised table feeds malformed layouts and checks that each error names the line and the
 * cause. Further tests cover the nesting limit, every prefix of the valid text, and loading from
 * files. A failed parse leaves root null and error non-empty.
 */
#include "ui/layout_parser.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"

namespace ui {
namespace {

// A menu-like window using every element and attribute the program's layouts rely on.
constexpr const char* kMenuLayout = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="240,320" caption="0,0,0,30">
  <Font id="0" name="Sans" size="12"/>
  <Default name="Button" value="height=&quot;30&quot;"/>
  <VerticalLayout name="root" bkcolor="#FFF0F0F0" inset="4,4,4,4" childpadding="2">
    <Text name="tipText" text="Ver:1.0  DeviceID:000000" textcolor="0xFF333333" height="20"/>
    <Button name="AutoRestartBtn" text="Auto start     &lt;i res\Menu\OpenStatus.png&gt;" tag="7"
            normalimage="res\Translate\Smallbtn.png" width="200" padding="1,2,3,4" tooltip="ignored"/>
    <Button name="hiddenBtn" visible="false" enabled="false" text="开机自动启动"/>
    <HorizontalLayout name="kinds" height="30">
      <Option name="OpenFileBtn" group="kind" selected="true" text="Folder"/>
      <Option name="OpenAppBtn" group="kind" text="File"/>
      <Control/>
    </HorizontalLayout>
    <Edit name="CommandWord"/>
    <RichEdit name="content"/>
    <List name="CustomList">
      <ListHeader>
        <ListHeaderItem text="Command word" width="120"/>
        <ListHeaderItem text="Kind"/>
        <ListHeaderItem text="Target" width="300"/>
      </ListHeader>
    </List>
    <Container name="Arrow" float="true" pos="260,0,0,0" bkimage="res\Translate\arrow.png"/>
  </VerticalLayout>
</Window>)";

TEST(LayoutParser, LoadsControlsWithTheirProperties) {
    LayoutResult layout = ParseLayout(kMenuLayout);
    ASSERT_TRUE(layout.ok()) << layout.error;
    EXPECT_EQ(layout.window.size, (Size{240, 320}));
    EXPECT_EQ(layout.window.caption, (Rect{0, 0, 0, 30}));

    CPaintManagerUI pm;
    // Controls are found through pm once the root tree is attached; the lookups below go by name
    // and, for FindControlAs, also by class.
    pm.AttachRoot(std::move(layout.root));

    auto* root = pm.FindControlAs<CVerticalLayoutUI>(u"root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetBkColor(), 0xFFF0F0F0u);
    EXPECT_EQ(root->GetInset(), (Rect{4, 4, 4, 4}));
    EXPECT_EQ(root->GetChildPadding(), 2);
    // Eight direct children: tipText, AutoRestartBtn, hiddenBtn, kinds, CommandWord, content,
    // CustomList and Arrow; controls nested inside kinds and the list header don't count.
    EXPECT_EQ(root->GetCount(), 8u);

    auto* tip = pm.FindControlAs<CLabelUI>(u"tipText");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetText(), u"Ver:1.0  DeviceID:000000");
    EXPECT_EQ(tip->GetTextColor(), 0xFF333333u);
    EXPECT_EQ(tip->GetFixedHeight(), 20);

    auto* autoBtn = pm.FindControlAs<CButtonUI>(u"AutoRestartBtn");
    ASSERT_NE(autoBtn, nullptr);
    // The &lt; and &gt; entities become literal angle brackets and the backslashes stay as
    // written, so the text keeps the inline-image markup that GetTextRuns splits.
    EXPECT_EQ(autoBtn->GetText(), u"Auto start     <i res\\Menu\\OpenStatus.png>");
    std::vector<TextRun> runs = autoBtn->GetTextRuns();
    // Two runs: the text before "<i", with its five trailing blanks kept, and the image path
    // without the "<i " prefix or the ">".
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (TextRun{TextRun::Kind::Text, u"Auto start     "}));
    EXPECT_EQ(runs[1], (TextRun{TextRun::Kind::Image, u"res\\Menu\\OpenStatus.png"}));
    EXPECT_EQ(autoBtn->GetTag(), 7);
    EXPECT_EQ(autoBtn->GetNormalImage(), u"res\\Translate\\Smallbtn.png");
    EXPECT_EQ(autoBtn->GetFixedWidth(), 200);
    EXPECT_EQ(autoBtn->GetPadding(), (Rect{1, 2, 3, 4}));
    EXPECT_TRUE(autoBtn->IsVisible());
    EXPECT_TRUE(autoBtn->IsEnabled());
    EXPECT_EQ(autoBtn->GetBkColor(), 0u);  // none unless given

    auto* hidden = pm.FindControl(u"hiddenBtn");
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_FALSE(hidden->IsEnabled());
    // Checks that non-ASCII attribute text survives the conversion from the UTF-8 XML to UTF-16;
    // the escapes keep the test independent of the source file's encoding.
    EXPECT_EQ(hidden->GetText(), u"\u5f00\u673a\u81ea\u52a8\u542f\u52a8");

    auto* folder = pm.FindControlAs<COptionUI>(u"OpenFileBtn");
    auto* app = pm.FindControlAs<COptionUI>(u"OpenAppBtn");
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(folder->IsSelected());
    EXPECT_FALSE(app->IsSelected());
    EXPECT_EQ(app->GetGroup(), u"kind");
    // Both options carry group="kind", so the group holds exactly those 2 controls.
    EXPECT_EQ(pm.GetOptionGroup(u"kind").size(), 2u);

    auto* word = pm.FindControlAs<CEditUI>(u"CommandWord");
    auto* content = pm.FindControlAs<CEditUI>(u"content");
    ASSERT_NE(word, nullptr);
    ASSERT_NE(content, nullptr);
    // Edit and RichEdit both come back as CEditUI; only RichEdit is multi-line.
    EXPECT_FALSE(word->IsMultiLine());
    EXPECT_TRUE(content->IsMultiLine());

    auto* list = pm.FindControlAs<CListUI>(u"CustomList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetColumns().size(), 3u);
    EXPECT_EQ(list->GetColumns()[0].text, u"Command word");
    EXPECT_EQ(list->GetColumns()[0].width, 120);
    // A header item without a width attribute reports 0.
    EXPECT_EQ(list->GetColumns()[1].width, 0);
    EXPECT_EQ(list->GetRowCount(), 0u);

    auto* arrow = pm.FindControlAs<CContainerUI>(u"Arrow");
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->IsFloat());
    // A float control keeps pos exactly as given, even though 260 lies beyond the 240-pixel window
    // width.
    EXPECT_EQ(arrow->GetPos(), (Rect{260, 0, 0, 0}));
    EXPECT_EQ(arrow->GetBkImage(), u"res\\Translate\\arrow.png");

    EXPECT_EQ(pm.FindControl(u"nothing"), nullptr);
    // tipText exists but was built from <Text> as a CLabelUI, so asking for a CListUI yields null.
    EXPECT_EQ(pm.FindControlAs<CListUI>(u"tipText"), nullptr);  // wrong class
}

// One row of the error table: what also becomes the test's name, and xml is passed unchanged to
// ParseLayout.
struct BadLayout {
    const char* what;
    const char* xml;
    const char* error_part;  // the error must contain this
};

class LayoutErrors : public ::testing::TestWithParam<BadLayout> {};

// Every bad layout must fail with no root left over, and error_part is matched as a substring, so
// a case can pin the whole message or just the attribute name.
TEST_P(LayoutErrors, GiveAClearMessageWithTheLine) {
    LayoutResult layout = ParseLayout(GetParam().xml);
    EXPECT_FALSE(layout.ok());
    EXPECT_EQ(layout.root, nullptr);
    EXPECT_NE(layout.error.find(GetParam().error_part), std::string::npos) << layout.error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutErrors,
    ::testing::Values(
        BadLayout{"empty", "", "line 0: malformed XML"},
        BadLayout{"unclosed element", "<Window>\n<VerticalLayout>\n<Button/>\n</Window>",
                  "line 2: malformed XML: Error=XML_ERROR_MISMATCHED_ELEMENT"},
        BadLayout{"unquoted attribute", "<Window>\n<Button text=abc/></Window>", "line 2: malformed XML"},
        BadLayout{"unknown root", "<Dialog>\n</Dialog>", "line 1: root element is <Dialog>, expected <Window>"},
        BadLayout{"unknown element", "<Window><VerticalLayout>\n\n<Slider/></VerticalLayout></Window>",
                  "line 3: unknown element <Slider>"},
        BadLayout{"children under a button", "<Window>\n<Button>\n<Text/></Button></Window>",
                  "line 3: <Button> cannot hold <Text>"},
        BadLayout{"bad colour", "<Window>\n<Text bkcolor=\"blue\"/></Window>",
                  "line 2: <Text> bad value \"blue\" for attribute \"bkcolor\""},
        BadLayout{"short colour", "<Window><Text textcolor=\"#FFF\"/></Window>", "attribute \"textcolor\""},
        BadLayout{"bad boolean", "<Window><Text visible=\"yes\"/></Window>", "attribute \"visible\""},
        BadLayout{"bad tag", "<Window><Button tag=\"seven\"/></Window>", "attribute \"tag\""},
        BadLayout{"negative width", "<Window><Button width=\"-3\"/></Window>", "attribute \"width\""},
        BadLayout{"bad padding", "<Window><Button padding=\"1,2,3\"/></Window>", "attribute \"padding\""},
        BadLayout{"bad window size", "<Window size=\"big\"><Control/></Window>", "<Window> bad value \"big\""},
        BadLayout{"no control", "<Window>\n<Font/>\n</Window>", "line 1: <Window> holds no control"},
        BadLayout{"two roots", "<Window><Control/>\n<Control/></Window>", "line 2: <Window> holds one root control"},
        BadLayout{"odd header item", "<Window><List><ListHeader>\n<Button/></ListHeader></List></Window>",
                  "line 2: <ListHeader> holds <ListHeaderItem> only"}),
    [](const auto& info) {
        // gtest test names allow only letters, digits and underscores, so every other character
        // becomes '_': "bad window size" becomes "bad_window_size".
        std::string name;
        for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(LayoutParser, RefusesNestingBeyondTheLimit) {
    // The closing tags come in reverse order, so the text is well-formed XML and only its 80-level
    // depth can cause the error.
    std::string xml = "<Window>";
    // Deeper than the parser's limit, shallower than the XML reader's own.
    for (int i = 0; i < 80; ++i) xml += "<Container>";
    for (int i = 0; i < 80; ++i) xml += "</Container>";
    xml += "</Window>";
    LayoutResult layout = ParseLayout(xml);
    EXPECT_FALSE(layout.ok());
    EXPECT_NE(layout.error.find("nested deeper"), std::string::npos) << layout.error;
}

// Every cut of a valid layout either parses or reports an error; none may crash or leak
// (this suite also runs under AddressSanitizer).
TEST(LayoutParser, SurvivesEveryTruncation) {
    // n runs from 0 through full.size() inclusive, so the empty text and the whole text are both
    // tried: full.size() + 1 parses in all.
    const std::string full = kMenuLayout;
    int parsed = 0;
    for (std::size_t n = 0; n <= full.size(); ++n) {
        // A string_view prefix gives the parser exactly n characters with no terminating null
        // after them.
        LayoutResult layout = ParseLayout(std::string_view(full).substr(0, n));
        if (layout.ok()) {
            ++parsed;
        } else {
            EXPECT_FALSE(layout.error.empty()) << n;
        }
    }
    // Every shorter prefix lacks at least the closing </Window>, so exactly one parse succeeds.
    EXPECT_EQ(parsed, 1);  // only the whole text is a complete layout
}

TEST(LayoutParser, LoadsFromAFileAndNamesAMissingOne) {
    testsupport::TempDir dir;
    // The file holds the same text that parses in memory above, so only the file path can make a
    // difference.
    testsupport::WriteFile(dir / "main.xml", kMenuLayout);
    LayoutResult good = LoadLayoutFile(dir / "main.xml");
    EXPECT_TRUE(good.ok()) << good.error;

    LayoutResult missing = LoadLayoutFile(dir / "absent.xml");
    EXPECT_FALSE(missing.ok());
    // The error names the requested path.
    EXPECT_NE(missing.error.find("absent.xml"), std::string::npos) << missing.error;

    // The file is unclosed XML; its error must carry both the file name and a line number from the
    // parser.
    testsupport::WriteFile(dir / "broken.xml", "<Window>\n<Text>");
    LayoutResult broken = LoadLayoutFile(dir / "broken.xml");
    EXPECT_FALSE(broken.ok());
    EXPECT_NE(broken.error.find("broken.xml"), std::string::npos) << broken.error;
    EXPECT_NE(broken.error.find("line "), std::string::npos) << broken.error;
}

}  // namespace
}  // namespace ui
