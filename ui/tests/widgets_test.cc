// The Qt drawing of windows, on Qt's offscreen platform (a QApplication, no X server).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QRegularExpression>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "ui/file_dialogs.h"
#include "ui/message_box.h"
#include "ui/tests/test_window.h"
#include "ui/tray_icon.h"
#include "ui/utf_text.h"

namespace ui {
namespace {

using test_support::TestWindow;

// Fixture: one QApplication serves the suite, and each test gets a fresh temp resource folder and
// a new TestWindow, shown and exposed, so the clicks and messages vectors start empty.
class Widgets : public ::testing::Test {
protected:
    // Static argc and argv, because QApplication keeps references to them.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "ui_widget_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    void SetUp() override {
        test_support::PrepareResources(dir);
        // Create reads res/test.xml through the resource path, so PrepareResources must come
        // first.
        ASSERT_TRUE(window.Create(nullptr, u"Test", 0, 0)) << window.GetCreateError();
        window.ShowWindow(true, true);
        ASSERT_NE(window.GetWidget(), nullptr);
        // The tests below click widgets and measure them, which needs the window exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.GetWidget()));
    }
    // Looks up a child widget by object name, which is the control's name; returns null if the
    // name is missing or the widget is not a T.
    template <typename T>
    T* Widget(const char* name) {
        return window.GetWidget()->findChild<T*>(QString::fromUtf8(name));
    }
    static QApplication* app;
    testsupport::TempDir dir;
    TestWindow window;
};

QApplication* Widgets::app = nullptr;

TEST_F(Widgets, AWindowFromXmlHasWidgetsForItsControls) {
    QWidget* top = window.GetWidget();
    EXPECT_TRUE(top->isVisible());
    // 300x200 comes from the size attribute of the test layout's <Window>.
    EXPECT_EQ(top->size(), QSize(300, 200));
    EXPECT_TRUE(top->windowFlags().testFlag(Qt::FramelessWindowHint));

    auto* voice = Widget<QLabel>("voice_text");
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->text(), "Please hold down the voice key to speak");
    // textcolor #FF000000 becomes rgba(0,0,0,255): the top byte of the value ends up as the last
    // rgba component.
    EXPECT_NE(voice->styleSheet().indexOf("color:rgba(0,0,0,255)"), -1) << voice->styleSheet().toStdString();

    // Inline image markup is drawn as an image inside rich text.
    auto* status = Widget<QLabel>("status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->textFormat(), Qt::RichText);
    // The relative path res\on.png from the markup is resolved against the resource folder and
    // written with forward slashes.
    EXPECT_NE(status->text().indexOf("<img src=\"" + QString::fromStdString((dir / "res/on.png").string())), -1)
        << status->text().toStdString();

    auto* pop = Widget<QPushButton>("PopWnd");
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->text(), "Pop");
    // Options are drawn as checkable QPushButtons, and selected="true" shows as checked.
    EXPECT_TRUE(Widget<QPushButton>("first")->isChecked());
    EXPECT_NE(Widget<QLineEdit>("title"), nullptr);
    auto* list = Widget<QTreeWidget>("CustomList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(2), "Target");
}

TEST_F(Widgets, ChangesToControlsShowInTheirWidgets) {
    CControlUI* voice = window.FindControl(u"voice_text");
    voice->SetText(u"\u8ba1\u7b97\u5668");
    // No event loop runs between SetText and the read, so the label updates synchronously.
    EXPECT_EQ(Widget<QLabel>("voice_text")->text(), QString::fromUtf8("\xe8\xae\xa1\xe7\xae\x97\xe5\x99\xa8"));

    CControlUI* pop = window.FindControl(u"PopWnd");
    pop->SetBkColor(0xFF0000FF);
    pop->SetTextColor(0xFFFFFFFF);
    QString style = Widget<QPushButton>("PopWnd")->styleSheet();
    // 0xFF0000FF maps to rgba(0,0,255,255): bytes FF, 00, 00, FF read as alpha, red, green, blue.
    EXPECT_NE(style.indexOf("background-color:rgba(0,0,255,255)"), -1) << style.toStdString();
    EXPECT_NE(style.indexOf("color:rgba(255,255,255,255)"), -1) << style.toStdString();
    pop->SetEnabled(false);
    EXPECT_FALSE(Widget<QPushButton>("PopWnd")->isEnabled());
    pop->SetVisible(false);
    // isVisibleTo the top widget checks only the button's own hidden state; isVisible would also
    // depend on its ancestors.
    EXPECT_FALSE(Widget<QPushButton>("PopWnd")->isVisibleTo(window.GetWidget()));

    auto* list = window.FindControl<CListUI>(u"CustomList");
    // Each AddRow gives one string per header column, three here.
    list->AddRow({u"music", u"website", u"http://127.0.0.1/"});
    list->AddRow({u"docs", u"Folder", u"/tmp"});
    auto* tree = Widget<QTreeWidget>("CustomList");
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "Folder");
    list->RemoveAll();
    EXPECT_EQ(tree->topLevelItemCount(), 0);

    // SWP_NOMOVE keeps the current position and applies only the 623x56 size; ZOrder::TopMost
    // becomes Qt::WindowStaysOnTopHint.
    window.SetWindowPos(ZOrder::TopMost, 0, 0, 623, 56, SWP_NOMOVE | SWP_NOACTIVATE);
    EXPECT_EQ(window.GetWidget()->size(), QSize(623, 56));
    EXPECT_TRUE(window.GetWidget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Changing window flags hides a Qt widget, so SetWindowPos has to show it again.
    EXPECT_TRUE(window.GetWidget()->isVisible());  // re-shown after the flag change
}

TEST_F(Widgets, UserActionsBecomeNotifications) {
    std::vector<std::string> log;
    window.BindNotify("selectchanged", [&log](TNotifyUI& m) { log.push_back("select " + ToUtf8(m.pSender->GetName())); });
    // wParam of itemclick carries the clicked row's index.
    window.BindNotify("itemclick", [&log](TNotifyUI& m) { log.push_back("item " + std::to_string(m.wParam)); });
    // Clicks move the focus too, so other controls report losing it; only the edit's is checked.
    window.BindNotify("killfocus", u"title", [&log](TNotifyUI& m) { log.push_back("focus " + ToUtf8(m.pSender->GetName())); });

    // QTest::mouseClick delivers the events directly to the widget, so OnClick has run by the time
    // it returns.
    QTest::mouseClick(Widget<QPushButton>("PopWnd"), Qt::LeftButton);
    EXPECT_EQ(window.clicks, (std::vector<std::u16string>{u"PopWnd"}));

    QTest::mouseClick(Widget<QPushButton>("second"), Qt::LeftButton);
    EXPECT_TRUE(window.FindControl<COptionUI>(u"second")->IsSelected());
    EXPECT_FALSE(window.FindControl<COptionUI>(u"first")->IsSelected());
    EXPECT_TRUE(Widget<QPushButton>("second")->isChecked());
    EXPECT_FALSE(Widget<QPushButton>("first")->isChecked());
    // Clicking the selected option again leaves it selected, and no second selectchanged is
    // logged.
    QTest::mouseClick(Widget<QPushButton>("second"), Qt::LeftButton);  // stays selected
    EXPECT_TRUE(Widget<QPushButton>("second")->isChecked());

    auto* list = window.FindControl<CListUI>(u"CustomList");
    list->AddRow({u"a", u"file", u"/bin/true"});
    list->AddRow({u"b", u"file", u"/bin/false"});
    auto* tree = Widget<QTreeWidget>("CustomList");
    QRect row1 = tree->visualItemRect(tree->topLevelItem(1));
    // visualItemRect is in viewport coordinates, so the click goes to the viewport at row 1's
    // centre.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row1.center());
    EXPECT_EQ(list->GetCurSel(), 1);

    auto* title = Widget<QLineEdit>("title");
    QTest::keyClicks(title, "hello");
    EXPECT_EQ(window.FindControl(u"title")->GetText(), u"hello");
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    // A synthetic FocusOut triggers the edit's killfocus notification without moving real focus.
    QCoreApplication::sendEvent(title, &out);

    // Exactly one entry per bound action: PopWnd's click goes only to OnClick, and the repeated
    // click on "second" adds nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"select second", "item 1", "focus title"}));

    // The window losing activation arrives as WM_KILLFOCUS.
    window.messages.clear();
    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent delivers synchronously, so the message is recorded by the time it returns.
    QCoreApplication::sendEvent(window.GetWidget(), &deactivate);
    ASSERT_FALSE(window.messages.empty());
    EXPECT_EQ(window.messages.back().message, WM_KILLFOCUS);
}

TEST_F(Widgets, ControlsAddedAtRunTimeAreDrawnAndClickable) {
    auto* languages = window.FindControl<CContainerUI>(u"languages");
    // Names are "lang" plus the digit i % 10 and the letter 'a' + i / 10, so all 119 are distinct;
    // i = 118 gives '8' and 'l' (118 / 10 = 11).
    for (int i = 0; i < 119; ++i) {
        auto button = std::make_unique<CButtonUI>();
        button->SetName(u"lang" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                        std::u16string(1, static_cast<char16_t>(u'a' + i / 10)));
        button->SetTag(i);
        languages->Add(std::move(button));
    }
    auto* last = Widget<QPushButton>("lang8l");  // 118
    ASSERT_NE(last, nullptr);
    QTest::mouseClick(last, Qt::LeftButton);
    ASSERT_EQ(window.clicks.size(), 1u);
    // The sender's name finds the control again, and its tag says which of the 119 buttons was
    // clicked.
    EXPECT_EQ(window.FindControl(window.clicks[0])->GetTag(), 118);

    // A control removed from inside its own click handler must not bring the widget down.
    window.BindNotify("click", u"lang8l", [languages](TNotifyUI& m) { languages->Remove(m.pSender); });
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(window.FindControl(u"lang8l"), nullptr);
    // The test expects the widget to be gone only after pending DeferredDelete events are
    // delivered, which happens here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Widget<QPushButton>("lang8l"), nullptr);
}

TEST_F(Widgets, ShowModalReturnsTheResultOfClose) {
    TestWindow dialog;
    dialog.close_result = 5;
    // The dialog is created with the main window as its parent.
    ASSERT_TRUE(dialog.Create(&window, u"", UI_WNDSTYLE_DIALOG, 0)) << dialog.GetCreateError();
    dialog.CenterWindow();
    // Clicking the dialog's "close" button while it runs modally ends the run.
    QTimer::singleShot(50, [&dialog] {
        auto* close = dialog.GetWidget()->findChild<QPushButton*>("close");
        if (close) QTest::mouseClick(close, Qt::LeftButton);
    });
    // Bound in case the click never lands: the test then fails instead of hanging.
    QTimer::singleShot(5000, [&dialog] { dialog.Close(-2); });
    // 5 comes from close_result; -2 would mean the 5-second bound closed the dialog instead.
    EXPECT_EQ(dialog.ShowModal(), 5);
    EXPECT_FALSE(dialog.GetWidget()->isVisible());
    // When the run ends the dialog is hidden and its modality is set back to NonModal.
    EXPECT_EQ(dialog.GetWidget()->windowModality(), Qt::NonModal);
}

TEST_F(Widgets, TrayIconWorksWithoutASystemTray) {
    TrayIcon tray;
    tray.SetOwner(&window, 1124, 1124);
    // The icon file does not exist, yet Show still reports the icon as shown.
    tray.Show(u"res\\missing.png", u"Quillo");
    EXPECT_TRUE(tray.IsShown());
    ASSERT_NE(tray.GetQtIcon(), nullptr);
    tray.ShowBalloon(u"t", u"x");
    window.messages.clear();
    // A Context activation reaches the owner as one message whose id is the value given to
    // SetOwner and whose lParam is WM_RBUTTONDOWN.
    emit tray.GetQtIcon()->activated(QSystemTrayIcon::Context);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].message, 1124u);
    EXPECT_EQ(window.messages[0].lParam, WM_RBUTTONDOWN);
    tray.Hide();
    // Hide releases the Qt icon object.
    EXPECT_EQ(tray.GetQtIcon(), nullptr);
}

TEST_F(Widgets, MessageBoxInTestModeDoesNotBlock) {
    testsupport::TempDir logs;
    // With this variable set, MessageBox writes its text and a newline to the named file and
    // returns IDOK without waiting.
    ASSERT_EQ(setenv("PARLOMO_MESSAGE_LOG", (logs / "m.txt").c_str(), 1), 0);
    EXPECT_EQ(MessageBox(&window, u"Unable to translate, language can not be the same, save failure", u""), IDOK);
    // Unset at once, so later boxes in this process are shown rather than logged.
    unsetenv("PARLOMO_MESSAGE_LOG");
    EXPECT_EQ(testsupport::ReadFile(logs / "m.txt"), "Unable to translate, language can not be the same, save failure\n");
    // The file's mode must be exactly owner read and write, with nothing for group or others.
    EXPECT_EQ(std::filesystem::status(logs / "m.txt").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "what the program told the user is the user's alone";
}

// Windows, message boxes and pickers show the program's logo without being asked; a box
// asked for the information icon shows it beside its text, under the caption it was given.
TEST_F(Widgets, WindowsAndMessageBoxesCarryTheProgramIcon) {
    // Clearing the application-wide icon means any logo seen below can only come from the
    // program's own lookup in res.
    QApplication::setWindowIcon(QIcon());  // as a program starts
    QImage logo(16, 16, QImage::Format_ARGB32);
    logo.fill(QColor(200, 20, 40));
    // logo.png is written after SetUp has created `window`, so only the second window and the
    // boxes created below can pick it up.
    ASSERT_TRUE(logo.save(QString::fromStdString((dir / "res" / "logo.png").string()), "PNG"));
    auto icon_colour = [](const QIcon& icon) {
        // Samples the centre pixel of a 16x16 render; a null icon gives an invalid QColor, which
        // never equals the logo colour.
        return icon.isNull() ? QColor() : icon.pixmap(16, 16).toImage().pixelColor(8, 8);
    };

    TestWindow second;
    ASSERT_TRUE(second.Create(&window, u"Second", 0, 0)) << second.GetCreateError();
    EXPECT_EQ(icon_colour(second.GetWidget()->windowIcon()), QColor(200, 20, 40));

    struct {
        MessageIcon asked;
        QMessageBox::Icon shown;
    } cases[] = {{MessageIcon::kNone, QMessageBox::NoIcon}, {MessageIcon::kInformation, QMessageBox::Information}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.asked));
        std::optional<QMessageBox::Icon> icon;
        QColor window_icon;
        QString caption;
        // Looks at the box once it is up, then closes it; gives up (the box stays unseen
        // and the test fails) only after a bound meant for a hang.
        QTimer poll;
        // Counts ticks: 1000 ticks at 10 ms is roughly 10 s before any open box is rejected.
        int polls = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                // The timer fires inside the box's own event loop, and only a visible QMessageBox
                // counts.
                if (!box || !box->isVisible()) continue;
                icon = box->icon();
                window_icon = icon_colour(box->windowIcon());
                caption = box->windowTitle();
                // accept() ends the box, so MessageBox returns IDOK; the return ends this tick.
                box->accept();
                return;
            }
            // After rejecting, icon stays unset, so the ASSERT below fails instead of the test
            // hanging.
            if (++polls > 1000)
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(top)) box->reject();
        });
        poll.start(10);
        EXPECT_EQ(MessageBox(&window, u"Version 2.0 is available", u"Parlomo", c.asked), IDOK);
        // Stopped before the next case, so this case's handler, which refers to its loop-local
        // variables, cannot run again.
        poll.stop();
        ASSERT_TRUE(icon.has_value()) << "the box was shown";
        EXPECT_EQ(*icon, c.shown);
        EXPECT_EQ(window_icon, QColor(200, 20, 40));
        EXPECT_EQ(caption, QStringLiteral("Parlomo"));
    }
}

// "All files" lists every file, with or without a dot in its name, as Qt's pickers read
// the filter line; Windows-style ';' lists become the space-separated lists Qt expects.
TEST(FileFilters, AllFilesMeansEveryFile) {
    // Two names have no dot, one has a dot but no .exe, and one ends in .exe.
    testsupport::TempDir folder;
    for (const char* name : {"bash", "python3.11", "tool.exe", "README"}) testsupport::WriteFile(folder / name, "x");
    struct {
        FileFilter filter;
        std::u16string line;
        QStringList listed;
    } cases[] = {
        {{u"all file(*.*)", u"*.*"}, u"all file(*)", {"README", "bash", "python3.11", "tool.exe"}},
        {{u"All files", u"*.*"}, u"All files (*)", {"README", "bash", "python3.11", "tool.exe"}},
        {{u"Exe file(*.exe)", u"*.exe"}, u"Exe file(*.exe)", {"tool.exe"}},
        {{u"Programs", u"*.exe;*.11"}, u"Programs (*.exe *.11)", {"python3.11", "tool.exe"}},
    };
    // Qt's own reading of a filter line: the patterns in the last parentheses.
    const QRegularExpression qt_filter(QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.filter.description));
        // NameFilters turns "*.*" into "*" so dotless names match. A description already ending in
        // parentheses gets its patterns replaced there ("all file(*.*)" becomes "all file(*)");
        // otherwise " (patterns)" is appended.
        const std::vector<std::u16string> lines = NameFilters({c.filter});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
        const QRegularExpressionMatch match = qt_filter.match(QString::fromStdU16String(lines[0]));
        ASSERT_TRUE(match.hasMatch());
        // Qt splits the patterns on blanks, so ';' must have become ' ' for "*.11" to apply.
        const QStringList patterns = match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // QDir::Name sorts case-sensitively, so README comes before bash.
        EXPECT_EQ(QDir(QString::fromStdString(folder.path().string())).entryList(patterns, QDir::Files, QDir::Name),
                  c.listed);
    }
}

TEST_F(Widgets, FixedWidthControlsKeepTheirSiblingsBesideThem) {
    // A status line: a 40-pixel logo, then the text right after it, however wide the
    // window gets.
    testsupport::TempDir other;
    // This second folder repoints the resource path for windows created afterwards; `window` from
    // SetUp already holds its own layout.
    test_support::PrepareResources(other, R"(<Window size="600,56">
      <HorizontalLayout inset="8,8,8,8" childpadding="8">
        <Button name="logo" width="40" height="40" text="L"/>
        <Text name="line" text="good morning everybody"/>
      </HorizontalLayout>
    </Window>)");
    TestWindow status;
    ASSERT_TRUE(status.Create(nullptr, u"", 0, 0)) << status.GetCreateError();
    status.ShowWindow(true, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(status.GetWidget()));
    QWidget* logo = status.GetWidget()->findChild<QPushButton*>("logo");
    QWidget* line = status.GetWidget()->findChild<QLabel*>("line");
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(line, nullptr);
    // Both positions are mapped to the top widget so the logo and the text are compared in one
    // frame.
    QRect logo_box(logo->mapTo(status.GetWidget(), QPoint(0, 0)), logo->size());
    QPoint line_at = line->mapTo(status.GetWidget(), QPoint(0, 0));
    EXPECT_EQ(logo->width(), 40);
    // With exact packing the gap is childpadding 8 plus 1, since QRect::right() is the last pixel
    // inside the box; 16 allows slack but still catches text spread across the 600-pixel width.
    EXPECT_LE(line_at.x() - logo_box.right(), 8 + 8) << "the text drifted away from the logo";
}

}  // namespace
}  // namespace ui
