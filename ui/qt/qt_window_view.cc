/*
 * Mirrors a control tree as Qt widgets inside one frameless top-level window and feeds user
 * actions back into the controls. Build walks a control and its descendants. It wraps each
 * control's widget in a padding frame, records the pair in entries_ and by_widget_, and applies
 * every property once. Place then puts the frame into the parent widget's layout. After that, the
 * paint manager's observer calls drive the view: OnControlChanged re-applies one kind of change,
 * OnControlAdded builds and places a new subtree, and OnControlRemoving forgets a subtree and
 * deletes its frame later. Widget signal handlers check Draws first, so a signal for a forgotten
 * control is dropped.
 */
#include "ui/qt/qt_window_view.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/program_icon.h"
#include "ui/window_impl_base.h"

namespace ui {

namespace {

QString ToQString(const std::u16string& text) { return QString::fromStdU16String(text); }

// Resolves a resource path to a file path for use inside url("...") and <img src="...">; double
// quotes are stripped because one would end the quoted value early.
QString ImageUrl(const std::u16string& path) {
    QString file = QString::fromStdString(CPaintManagerUI::ResolveResource(path).string());
    file.remove(QLatin1Char('"'));
    return file;
}

// Turns a packed ARGB value into a style sheet color, with alpha taken from the top byte:
// 0xFF0000FF gives rgba(0,0,255,255).
QString Rgba(std::uint32_t argb) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg((argb >> 16) & 0xFF)
        .arg((argb >> 8) & 0xFF)
        .arg(argb & 0xFF)
        .arg((argb >> 24) & 0xFF);
}

// Decides between rich and plain text: one image run anywhere is enough for rich text.
bool HasImage(const std::vector<TextRun>& runs) {
    for (const auto& run : runs) {
        if (run.kind == TextRun::Kind::Image) return true;
    }
    return false;
}

// Text runs as the rich text QLabel draws: escaped words and <img> for the images.
QString RunsToHtml(const std::vector<TextRun>& runs) {
    QString html;
    for (const auto& run : runs) {
        if (run.kind == TextRun::Kind::Text) {
            // Spaces become &nbsp; so that runs of spaces are not collapsed the way HTML collapses
            // white space.
            html += ToQString(run.value).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
        } else {
            html += QStringLiteral("<img src=\"%1\" style=\"vertical-align: middle\"/>").arg(ImageUrl(run.value).toHtmlEscaped());
        }
    }
    return html;
}

// The top-level widget: reports deactivation and turns a close request into Close.
class TopLevel : public QWidget {
public:
    TopLevel(WindowImplBase& window, Qt::WindowFlags flags) : QWidget(nullptr, flags), window_(window) {}

protected:
    bool event(QEvent* e) override {
        // Deactivation becomes WM_KILLFOCUS for the window logic; the event still goes on to
        // QWidget::event, so Qt's own handling is unchanged.
        if (e->type() == QEvent::WindowDeactivate) window_.SendMessage({WM_KILLFOCUS, 0, 0});
        return QWidget::event(e);
    }
    void closeEvent(QCloseEvent* e) override {
        // Ignoring the event keeps the widget open; WindowImplBase::Close, given IDCANCEL, decides
        // what happens to the window.
        e->ignore();
        window_.Close(IDCANCEL);
    }

private:
    WindowImplBase& window_;
};

// Owns the top-level widget and keeps two maps in step: entries_ maps a control to its widgets,
// and by_widget_ maps a control's widget back to the control. Build adds to both and Forget erases
// from both. Having QObject as a base lets the view be the context of its signal connections,
// which Qt drops when the view dies, and lets it act as an event filter.
class QtWindowView : public WindowView, public ControlObserver, public QObject {
public:
    QtWindowView(WindowImplBase& window, std::uint32_t ex_style) : window_(window) {
        Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
        // Every window is frameless; WS_EX_TOOLWINDOW additionally makes it a Qt::Tool window.
        if (ex_style & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
        top_ = std::make_unique<TopLevel>(window, flags);
        // The window class name becomes the object name, just as Build gives each widget its
        // control's name.
        top_->setObjectName(ToQString(window.GetWindowClassName()));
        top_layout_ = new QVBoxLayout(top_.get());
        top_layout_->setContentsMargins(0, 0, 0, 0);
        top_layout_->setSpacing(0);
        // The program sizes its windows itself (the status line is 56 pixels high whatever
        // its controls would like); the layout must not hold it to their minimum.
        top_layout_->setSizeConstraint(QLayout::SetNoConstraint);
        // From here on the paint manager reports tree changes to this view; a root that is already
        // attached is built at once, and a root attached later arrives through OnControlAdded.
        window_.GetPaintManager().SetObserver(this);
        if (CControlUI* root = window_.GetPaintManager().GetRoot()) OnControlAdded(root);
    }

    ~QtWindowView() override {
        // Unhooks only itself, because another view may have become the observer since.
        if (window_.GetPaintManager().GetObserver() == this) window_.GetPaintManager().SetObserver(nullptr);
        // The maps are emptied before the widgets are destroyed, so any focus event a dying widget
        // sends to eventFilter finds no control to notify.
        entries_.clear();
        by_widget_.clear();
        top_.reset();
    }

    // ---- WindowView
    void SetGeometry(const Rect& r) override { top_->setGeometry(r.left, r.top, std::max(0, r.width()), std::max(0, r.height())); }

    void SetVisible(bool visible, bool activate) override {
        if (!visible) {
            top_->hide();
            return;
        }
        // The attribute is set on every show, so a window once shown without activation can later
        // be shown activated, which raise and activateWindow then bring to the front.
        top_->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
        top_->show();
        if (activate) {
            top_->raise();
            top_->activateWindow();
        }
    }

    void SetTopMost(bool top_most) override {
        // Nothing to do when the flag already matches; this also spares a visible window the hide
        // and re-show below.
        if (top_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == top_most) return;
        const bool was_visible = top_->isVisible();
        top_->setWindowFlag(Qt::WindowStaysOnTopHint, top_most);  // hides the window
        // Shown again without activation, so changing the stacking does not take focus from
        // another window.
        if (was_visible) SetVisible(true, false);
    }

    void SetTitle(const std::u16string& title) override { top_->setWindowTitle(ToQString(title)); }

    void SetModal(bool modal) override {
        const Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
        if (top_->windowModality() == wanted) return;
        const bool was_visible = top_->isVisible();
        if (was_visible) top_->hide();  // modality only changes on a hidden window
        top_->setWindowModality(wanted);
        // Re-shown without activation, as in SetTopMost.
        if (was_visible) SetVisible(true, false);
    }

    void BringToForeground() override {
        top_->raise();
        top_->activateWindow();
    }

    Size PreferredSize() const override {
        QSize s = top_->sizeHint();
        // Each side is at least 1 pixel even when the hint is empty or invalid.
        return {std::max(1, s.width()), std::max(1, s.height())};
    }

    QWidget* GetWidget() const override { return top_.get(); }

    // ---- ControlObserver
    void OnControlChanged(CControlUI* control, ControlChange what) override {
        // Changes to controls that have no entry are ignored.
        auto it = entries_.find(control);
        if (it == entries_.end()) return;
        Apply(control, it->second, what);
    }

    void OnControlAdded(CControlUI* control) override {
        CControlUI* parent = control->GetParent();
        // A control without a parent is a new root, and its frame replaces whatever the top layout
        // held.
        if (!parent) {
            QWidget* outer = Build(control, top_.get());
            while (QLayoutItem* item = top_layout_->takeAt(0)) delete item;
            top_layout_->addWidget(outer);
            return;
        }
        auto it = entries_.find(parent);
        // Without a built parent nothing is done here; when the parent is built, Build walks its
        // children, this one included.
        if (it == entries_.end()) return;
        QWidget* outer = Build(control, it->second.widget);
        // Place uses the child's index among its siblings, so a child added in the middle lands in
        // the middle.
        Place(parent, it->second, control, outer);
    }

    void OnControlRemoving(CControlUI* control) override {
        auto it = entries_.find(control);
        if (it == entries_.end()) return;
        QWidget* outer = it->second.outer;
        // Forget runs first, so Draws is false for the whole subtree from now on and late signals
        // from these widgets are dropped.
        Forget(control);
        outer->hide();
        // Taken out of the parent's layout now, so the siblings close the gap at once rather than
        // when the frame is deleted.
        if (QWidget* parent = outer->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(outer);
        // Later, not now: the widget may be the one whose signal is being handled.
        outer->deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::FocusOut) {
            auto it = by_widget_.find(static_cast<QWidget*>(watched));
            // A widget losing focus sends killfocus from its control; returning false lets every
            // event go on to the widget.
            if (it != by_widget_.end()) window_.GetPaintManager().SendNotify(it->second, kNotifyKillFocus);
        }
        return false;
    }

private:
    struct Entry {
        QWidget* outer = nullptr;   // the padding frame placed in the parent's layout
        QWidget* widget = nullptr;  // the control's own widget
        QLabel* rich = nullptr;     // a button's rich text, when its text has images
        // Gives the widget its uiid property, which is the key of its style sheet selector.
        int id = 0;
    };

    // True while `widget` still draws `control` (a queued signal may arrive after removal).
    bool Draws(const CControlUI* control, const QWidget* widget) const {
        auto it = entries_.find(control);
        return it != entries_.end() && it->second.widget == widget;
    }

    QWidget* Build(CControlUI* control, QWidget* parent_widget) {
        Entry entry;
        // Ids start at 1 and are never reused, so a selector built from one cannot match a later
        // widget.
        entry.id = ++next_id_;
        // The frame's layout margins carry the control's padding (see ApplySize); the control's
        // own widget sits inside it.
        entry.outer = new QWidget(parent_widget);
        auto* frame = new QVBoxLayout(entry.outer);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->setSpacing(0);
        QWidget* w = nullptr;
        switch (control->GetKind()) {
            case ControlKind::Container:
            case ControlKind::VerticalLayout:
            case ControlKind::HorizontalLayout: {
                w = new QWidget(entry.outer);
                QLayout* layout = nullptr;
                // A Container gets a grid in which every child sits in cell 0,0 (see Place); the
                // two layout kinds line their children up instead.
                if (control->GetKind() == ControlKind::VerticalLayout) layout = new QVBoxLayout(w);
                else if (control->GetKind() == ControlKind::HorizontalLayout) layout = new QHBoxLayout(w);
                else layout = new QGridLayout(w);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
                break;
            }
            case ControlKind::Label: {
                auto* label = new QLabel(entry.outer);
                w = label;
                break;
            }
            case ControlKind::Button:
            case ControlKind::Option: {
                auto* button = new QPushButton(entry.outer);
                // Only an Option toggles its checked state on click; a Button stays unchecked.
                button->setCheckable(control->GetKind() == ControlKind::Option);
                QObject::connect(button, &QPushButton::clicked, this, [this, control, button] {
                    // QPointer notices if Activate's handlers delete the button, and the second
                    // Draws notices if the control was forgotten meanwhile.
                    if (!Draws(control, button)) return;
                    QPointer<QPushButton> guard(button);
                    // Activate runs the control's notifications; afterwards the Qt checked state
                    // is copied back from the model, because Qt has already toggled it. A second
                    // click on a selected grouped option unchecks the Qt button, yet the option
                    // stays selected.
                    control->Activate();
                    // The handler may have removed the control, or closed the window.
                    if (guard && Draws(control, button)) SyncChecked(control, button);
                });
                w = button;
                break;
            }
            case ControlKind::Edit: {
                auto* edit = static_cast<CEditUI*>(control);
                if (edit->IsMultiLine()) {
                    auto* text = new QPlainTextEdit(entry.outer);
                    // textChanged also fires for the setPlainText in ApplyText; syncing_ marks
                    // those calls, so only the user's typing reaches SetTextByUser.
                    QObject::connect(text, &QPlainTextEdit::textChanged, this, [this, edit, text] {
                        if (!syncing_ && Draws(edit, text)) edit->SetTextByUser(text->toPlainText().toStdU16String());
                    });
                    w = text;
                } else {
                    auto* line = new QLineEdit(entry.outer);
                    // textEdited fires only for user edits and not for setText, so the line edit
                    // needs no syncing_ flag.
                    QObject::connect(line, &QLineEdit::textEdited, this, [this, edit, line](const QString& s) {
                        if (Draws(edit, line)) edit->SetTextByUser(s.toStdU16String());
                    });
                    w = line;
                }
                break;
            }
            case ControlKind::List: {
                auto* tree = new QTreeWidget(entry.outer);
                tree->setRootIsDecorated(false);
                tree->setUniformRowHeights(true);
                tree->setSelectionMode(QAbstractItemView::SingleSelection);
                auto* list = static_cast<CListUI*>(control);
                QObject::connect(tree, &QTreeWidget::itemClicked, this, [this, list, tree](QTreeWidgetItem* item, int) {
                    // The clicked item's top-level index is the list row, because ApplyRows adds
                    // one top-level item per row, in order.
                    if (Draws(list, tree)) list->ClickItem(tree->indexOfTopLevelItem(item));
                });
                w = tree;
                break;
            }
            case ControlKind::Control:
                w = new QWidget(entry.outer);
                break;
        }
        frame->addWidget(w);
        w->setObjectName(ToQString(control->GetName()));
        // WA_StyledBackground makes a plain QWidget paint the background-color and border-image
        // rules that ApplyStyle sets.
        w->setAttribute(Qt::WA_StyledBackground);
        w->setProperty("uiid", entry.id);
        // The filter acts only on FocusOut; see eventFilter.
        w->installEventFilter(this);
        entry.widget = w;
        // Recorded before Apply and the child loop, both of which take the entry from entries_.
        entries_[control] = entry;
        by_widget_[w] = control;

        // nullopt applies every kind of change, bringing the new widget fully up to date.
        Apply(control, entries_[control], std::nullopt);
        for (std::size_t i = 0; i < control->GetCount(); ++i) {
            CControlUI* child = control->GetItemAt(i);
            // Children are built inside the control's widget and placed in order, so box indices
            // grow one by one.
            QWidget* child_outer = Build(child, w);
            Place(control, entries_[control], child, child_outer);
        }
        return entry.outer;
    }

    // Puts a child's frame into its parent's layout at the child's place among its siblings,
    // or, for a floating child, at its position.
    void Place(CControlUI* parent, const Entry& parent_entry, CControlUI* child, QWidget* child_outer) {
        // A floating child stays out of the layout and gets its own geometry.
        if (child->IsFloat()) {
            PlaceFloat(child, child_outer);
            return;
        }
        QLayout* layout = parent_entry.widget->layout();
        if (!layout) return;
        if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
            // The index counts only the non-floating siblings before the child, because floating
            // ones are not in the layout: with children [float F, B, C], C goes in at index 1.
            int index = 0;
            for (std::size_t i = 0; i < parent->GetCount() && parent->GetItemAt(i) != child; ++i) {
                if (!parent->GetItemAt(i)->IsFloat()) ++index;
            }
            box->insertWidget(index, child_outer);
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            // Every child of a grid goes into cell 0,0.
            grid->addWidget(child_outer, 0, 0);
        }
    }

    void PlaceFloat(CControlUI* control, QWidget* outer) {
        const Rect& pos = control->GetPos();
        QSize natural = outer->sizeHint();
        // An empty or inverted width or height in the position falls back to the frame's size
        // hint: a position whose left and right are both 10 gives a frame at x 10 with its natural
        // width.
        int w = pos.right > pos.left ? pos.width() : natural.width();
        int h = pos.bottom > pos.top ? pos.height() : natural.height();
        outer->setGeometry(pos.left, pos.top, w, h);
        // Raised so the floating frame is drawn above the siblings in the layout.
        outer->raise();
    }

    void SyncChecked(CControlUI* control, QPushButton* button) {
        if (auto* option = dynamic_cast<COptionUI*>(control)) {
            QSignalBlocker block(button);
            button->setChecked(option->IsSelected());
        }
    }

    void Apply(CControlUI* control, Entry& entry, std::optional<ControlChange> what) {
        // With no change given, every test is true; otherwise only the branches for that change
        // run, so ControlChange::Text calls only ApplyText.
        auto is = [&](ControlChange c) { return !what || *what == c; };
        QWidget* w = entry.widget;
        if (is(ControlChange::Text)) ApplyText(control, entry);
        // Colors and images both live in the one style sheet, so either change rebuilds all of it.
        if (is(ControlChange::Colors) || is(ControlChange::Images)) ApplyStyle(control, entry);
        // Visibility is set on the outer frame, so a hidden control's padding takes no room
        // either.
        if (is(ControlChange::Visible)) entry.outer->setVisible(control->IsVisible());
        if (is(ControlChange::Enabled)) w->setEnabled(control->IsEnabled());
        if (is(ControlChange::Size)) ApplySize(control, entry);
        // Position matters only for floating controls; the layout places the others.
        if (is(ControlChange::Position) && control->IsFloat()) PlaceFloat(control, entry.outer);
        if (is(ControlChange::Selected)) {
            if (auto* button = qobject_cast<QPushButton*>(w)) SyncChecked(control, button);
            if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
                int row = static_cast<CListUI*>(control)->GetCurSel();
                QSignalBlocker block(tree);
                // A selection of -1 clears the current item, and signals are blocked while the
                // model's selection is copied in.
                tree->setCurrentItem(row >= 0 ? tree->topLevelItem(row) : nullptr);
            }
        }
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            // Columns come before rows, because ApplyRows fills as many cells per row as the
            // column count set here.
            if (is(ControlChange::Columns)) ApplyColumns(static_cast<CListUI*>(control), tree);
            if (is(ControlChange::Rows)) ApplyRows(static_cast<CListUI*>(control), tree);
        }
        // Options are read only for edits, whichever of the two widgets the edit got.
        if (is(ControlChange::Options) && control->GetKind() == ControlKind::Edit) {
            bool read_only = static_cast<CEditUI*>(control)->IsReadOnly();
            if (auto* line = qobject_cast<QLineEdit*>(w)) line->setReadOnly(read_only);
            if (auto* text = qobject_cast<QPlainTextEdit*>(w)) text->setReadOnly(read_only);
        }
    }

    void ApplyText(CControlUI* control, Entry& entry) {
        const std::vector<TextRun> runs = control->GetTextRuns();
        QWidget* w = entry.widget;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Plain text is used unless an image is present, so text such as a < sign shows as
            // typed rather than being read as markup.
            if (HasImage(runs)) {
                label->setTextFormat(Qt::RichText);
                label->setText(RunsToHtml(runs));
            } else {
                label->setTextFormat(Qt::PlainText);
                label->setText(ToQString(control->GetText()));
            }
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (HasImage(runs)) {
                // The overlay label is made once per button and kept; later text without images
                // only hides it.
                if (!entry.rich) {
                    entry.rich = new QLabel(button);
                    // Transparent to the mouse, so clicks go through to the button beneath.
                    entry.rich->setAttribute(Qt::WA_TransparentForMouseEvents);
                    entry.rich->setAlignment(Qt::AlignCenter);
                    auto* inside = new QHBoxLayout(button);
                    inside->setContentsMargins(2, 0, 2, 0);
                    inside->addWidget(entry.rich);
                }
                entry.rich->setTextFormat(Qt::RichText);
                entry.rich->setText(RunsToHtml(runs));
                entry.rich->show();
                button->setText(QString());
                // The width is the label's size hint plus the 2-pixel side margins of its layout,
                // so the images are not clipped.
                button->setMinimumWidth(entry.rich->sizeHint().width() + 4);
            } else {
                if (entry.rich) entry.rich->hide();
                // QPushButton takes & as a mnemonic marker, so it is doubled to show a literal &:
                // "A&B" becomes "A&&B".
                button->setText(ToQString(control->GetText()).replace(QLatin1Char('&'), QStringLiteral("&&")));
            }
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            QString text = ToQString(control->GetText());
            // Compared first, so when the model echoes back the text the user just typed, the line
            // edit is left untouched.
            if (line->text() != text) line->setText(text);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            QString text = ToQString(control->GetText());
            // The same comparison as for the line edit; syncing_ is raised around setPlainText so
            // that its textChanged is not taken for typing.
            if (plain->toPlainText() != text) {
                syncing_ = true;
                plain->setPlainText(text);
                syncing_ = false;
            }
        }
    }

    void ApplyStyle(CControlUI* control, Entry& entry) {
        QString rules;
        // A color of 0 means none is set and adds no rule.
        if (control->GetBkColor() != 0) rules += QStringLiteral("background-color:%1;").arg(Rgba(control->GetBkColor()));
        if (control->GetTextColor() != 0) rules += QStringLiteral("color:%1;").arg(Rgba(control->GetTextColor()));
        const std::u16string& image =
            !control->GetNormalImage().empty() ? control->GetNormalImage() : control->GetBkImage();
        if (!image.empty()) rules += QStringLiteral("border-image:url(\"%1\") 0 0 0 0 stretch stretch;").arg(ImageUrl(image));
        // When any rule is set, a button's own border is turned off so the color or image fills
        // it.
        if (!rules.isEmpty() && qobject_cast<QPushButton*>(entry.widget)) rules += QStringLiteral("border:none;");
        // The selector matches only the widget whose uiid equals this entry's id, so the rules do
        // not cascade to child widgets: id 7 gives *[uiid="7"]{...}. With no rules the sheet is
        // cleared.
        entry.widget->setStyleSheet(rules.isEmpty() ? QString()
                                                    : QStringLiteral("*[uiid=\"%1\"]{%2}").arg(entry.id).arg(rules));
        // The overlay label gets the text color separately, since the button's selector does not
        // match it.
        if (entry.rich && control->GetTextColor() != 0) {
            entry.rich->setStyleSheet(QStringLiteral("color:%1;").arg(Rgba(control->GetTextColor())));
        } else if (entry.rich) {
            entry.rich->setStyleSheet(QString());
        }
    }

    void ApplySize(CControlUI* control, Entry& entry) {
        QWidget* w = entry.widget;
        // The frame around a fixed-size control keeps that size too; otherwise the parent's
        // layout hands it a share of the spare room and the control's siblings drift away.
        QSizePolicy frame_policy = entry.outer->sizePolicy();
        // A positive fixed width pins both the widget and its frame; 0 or less lets the widget
        // take any width.
        if (control->GetFixedWidth() > 0) {
            w->setFixedWidth(control->GetFixedWidth());
            frame_policy.setHorizontalPolicy(QSizePolicy::Fixed);
        } else {
            w->setMinimumWidth(0);
            w->setMaximumWidth(QWIDGETSIZE_MAX);
            frame_policy.setHorizontalPolicy(QSizePolicy::Preferred);
        }
        if (control->GetFixedHeight() > 0) {
            w->setFixedHeight(control->GetFixedHeight());
            frame_policy.setVerticalPolicy(QSizePolicy::Fixed);
        } else {
            w->setMinimumHeight(0);
            w->setMaximumHeight(QWIDGETSIZE_MAX);
            frame_policy.setVerticalPolicy(QSizePolicy::Preferred);
        }
        entry.outer->setSizePolicy(frame_policy);
        // Padding becomes the frame's margins, outside the control's widget.
        const Rect& p = control->GetPadding();
        entry.outer->layout()->setContentsMargins(p.left, p.top, p.right, p.bottom);
        // Containers that have a layout also take their inset as inner margins and their child
        // padding as the spacing between children.
        if (auto* container = dynamic_cast<CContainerUI*>(control); container && w->layout()) {
            const Rect& inset = container->GetInset();
            w->layout()->setContentsMargins(inset.left, inset.top, inset.right, inset.bottom);
            w->layout()->setSpacing(container->GetChildPadding());
        }
    }

    void ApplyColumns(CListUI* list, QTreeWidget* tree) {
        const auto& columns = list->GetColumns();
        QStringList labels;
        for (const auto& c : columns) labels << ToQString(c.text);
        // At least one column, so rows have a cell even when no columns are defined; the header is
        // hidden in that case.
        tree->setColumnCount(std::max<int>(1, static_cast<int>(columns.size())));
        tree->setHeaderLabels(labels);
        tree->setHeaderHidden(columns.empty());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A width of 0 or less keeps Qt's own column width.
            if (columns[i].width > 0) tree->setColumnWidth(static_cast<int>(i), columns[i].width);
        }
    }

    void ApplyRows(CListUI* list, QTreeWidget* tree) {
        // All rows are rebuilt from the model, with the tree's signals blocked during the clear
        // and reselect.
        QSignalBlocker block(tree);
        tree->clear();
        const int columns = tree->columnCount();
        for (std::size_t row = 0; row < list->GetRowCount(); ++row) {
            auto* item = new QTreeWidgetItem(tree);
            // A cell the model lacks comes back as an empty string.
            for (int c = 0; c < columns; ++c) item->setText(c, ToQString(list->GetItemText(row, static_cast<std::size_t>(c))));
        }
        // The selection is restored because clear() dropped it.
        if (list->GetCurSel() >= 0) tree->setCurrentItem(tree->topLevelItem(list->GetCurSel()));
    }

    // Drops the mappings of `control` and its descendants.
    void Forget(CControlUI* control) {
        // Children are forgotten first, while the control's child list can still be walked; a
        // control without an entry skips only its own erase.
        for (std::size_t i = 0; i < control->GetCount(); ++i) Forget(control->GetItemAt(i));
        auto it = entries_.find(control);
        if (it == entries_.end()) return;
        by_widget_.erase(it->second.widget);
        entries_.erase(it);
    }

    WindowImplBase& window_;
    std::unique_ptr<TopLevel> top_;
    QVBoxLayout* top_layout_ = nullptr;
    std::unordered_map<const CControlUI*, Entry> entries_;
    std::unordered_map<const QWidget*, CControlUI*> by_widget_;
    int next_id_ = 0;
    bool syncing_ = false;
};

}  // namespace

std::unique_ptr<WindowView> CreateQtWindowView(WindowImplBase& window, std::uint32_t ex_style) {
    // Widgets need a QApplication; a QCoreApplication or QGuiApplication alone gives no view.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    EnsureProgramIcon();
    return std::make_unique<QtWindowView>(window, ex_style);
}

}  // namespace ui
