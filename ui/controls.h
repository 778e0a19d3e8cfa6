#pragma once
// The control classes a layout can hold (see control.h for the common part).
#include <memory>
#include <string>
#include <vector>

#include "ui/control.h"

namespace ui {

// Holds child controls. A plain container stacks them on top of each other; the two
// layouts below line them up.
class CContainerUI : public CControlUI {
public:
    explicit CContainerUI(ControlKind kind = ControlKind::Container);
    ~CContainerUI() override;

    // Takes ownership and appends (or inserts at `index`, clamped to the end); returns the
    // control, or nullptr when given none. Works at any time, also on a shown window.
    CControlUI* Add(std::unique_ptr<CControlUI> control);
    CControlUI* AddAt(std::unique_ptr<CControlUI> control, std::size_t index);
    // Destroys a direct child; false when `control` is not one.
    bool Remove(CControlUI* control);
    void RemoveAll();

    std::size_t GetCount() const override { return children_.size(); }
    CControlUI* GetItemAt(std::size_t index) const override;

    // Space inside the container's edges, and between its children.
    const Rect& GetInset() const { return inset_; }
    void SetInset(const Rect& inset);
    int GetChildPadding() const { return child_padding_; }
    void SetChildPadding(int padding);

    bool SetAttribute(std::string_view name, std::string_view value, std::string* error) override;

private:
    std::vector<std::unique_ptr<CControlUI>> children_;
    Rect inset_;
    int child_padding_ = 0;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    CVerticalLayoutUI() : CContainerUI(ControlKind::VerticalLayout) {}
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    CHorizontalLayoutUI() : CContainerUI(ControlKind::HorizontalLayout) {}
};

// A line of text (with inline images).
class CLabelUI : public CControlUI {
public:
    CLabelUI() : CControlUI(ControlKind::Label) {}

protected:
    explicit CLabelUI(ControlKind kind) : CControlUI(kind) {}
};

class CButtonUI : public CLabelUI {
public:
    CButtonUI() : CLabelUI(ControlKind::Button) {}

protected:
    explicit CButtonUI(ControlKind kind) : CLabelUI(kind) {}
};

// A button that stays selected. Options sharing a group name within one window are
// exclusive: selecting one deselects the others.
class COptionUI : public CButtonUI {
public:
    COptionUI() : CButtonUI(ControlKind::Option) {}

    const std::u16string& GetGroup() const { return group_; }
    void SetGroup(std::u16string group) { group_ = std::move(group); }
    bool IsSelected() const { return selected_; }
    // Changes the selection; sends "selectchanged" (when `notify`) to the window for a
    // change, except for the options of a group that are deselected by selecting another.
    void Selected(bool selected, bool notify = true);

    // A click: "click", then a grouped option is selected and a single one toggles.
    bool Activate() override;
    bool SetAttribute(std::string_view name, std::string_view value, std::string* error) override;

private:
    std::u16string group_;
    bool selected_ = false;
};

// A text field the user types into (multi-line with the "multiline" attribute).
class CEditUI : public CLabelUI {
public:
    CEditUI() : CLabelUI(ControlKind::Edit) {}

    bool IsMultiLine() const { return multiline_; }
    bool IsReadOnly() const { return read_only_; }
    void SetReadOnly(bool read_only);
    // What typing does: the text changes and "textchanged" is sent.
    void SetTextByUser(std::u16string text);

    bool SetAttribute(std::string_view name, std::string_view value, std::string* error) override;

private:
    bool multiline_ = false;
    bool read_only_ = false;
};

// Rows of text cells under a header of text columns; at most one row is selected.
class CListUI : public CControlUI {
public:
    struct Column {
        std::u16string text;
        int width = 0;  // 0: the view decides
    };

    CListUI() : CControlUI(ControlKind::List) {}

    const std::vector<Column>& GetColumns() const { return columns_; }
    void AddColumn(std::u16string text, int width = 0);

    std::size_t GetRowCount() const { return rows_.size(); }
    // Appends a row and returns its index. Cells past the last column are kept but not shown.
    std::size_t AddRow(std::vector<std::u16string> cells);
    // The text of one cell; empty for a row or column that does not exist.
    std::u16string GetItemText(std::size_t row, std::size_t column) const;
    bool RemoveRow(std::size_t row);
    void RemoveAll();

    // The selected row, or -1.
    int GetCurSel() const { return cur_sel_; }
    // Selects a row (-1: none); sends "itemselect" with the row in wParam when it changes.
    // False for a row that does not exist.
    bool SelectItem(int row);
    // What a mouse click on a row does: selects it, then sends "itemclick" with the row in
    // wParam. False (nothing sent) for a row that does not exist or a hidden/disabled list.
    bool ClickItem(int row);

private:
    std::vector<Column> columns_;
    std::vector<std::vector<std::u16string>> rows_;
    int cur_sel_ = -1;
};

}  // namespace ui
