/*
 * Implements the concrete controls. Containers own their children and tell the manager's observer
 * about each child added or about to be removed. Options keep their group exclusive by asking the
 * manager for all options with the same group name. Edits separate program text changes from
 * typing, and only typing notifies. Lists hold rows plus one selection index, which row removal
 * keeps pointing at the same row.
 */
#include "ui/controls.h"

#include <algorithm>

#include "ui/attribute_values.h"
#include "ui/paint_manager.h"
#include "ui/utf_text.h"

namespace ui {

// ---- CContainerUI

CContainerUI::CContainerUI(ControlKind kind) : CControlUI(kind) {}

CContainerUI::~CContainerUI() = default;

CControlUI* CContainerUI::Add(std::unique_ptr<CControlUI> control) {
    return AddAt(std::move(control), children_.size());
}

CControlUI* CContainerUI::AddAt(std::unique_ptr<CControlUI> control, std::size_t index) {
    if (!control) return nullptr;
    // An out-of-range index appends: with 3 children, AddAt(c, 10) inserts at position 3.
    index = std::min(index, children_.size());
    CControlUI* raw = control.get();
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(control));
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
    // Attaching before OnControlAdded means the observer already sees the new subtree's manager
    // and parent set.
    raw->Attach(GetManager(), this);
    if (GetManager() && GetManager()->GetObserver()) GetManager()->GetObserver()->OnControlAdded(raw);
    return raw;
}

bool CContainerUI::Remove(CControlUI* control) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [control](const auto& child) { return child.get() == control; });
    if (it == children_.end()) return false;
    // The observer hears of the removal while the child is still in the tree and alive.
    if (GetManager() && GetManager()->GetObserver()) GetManager()->GetObserver()->OnControlRemoving(control);
    // Taken out of the list before it dies, so that nothing walking the tree meanwhile
    // (its own destructor included) sees it half-destroyed.
    std::unique_ptr<CControlUI> doomed = std::move(*it);
    // doomed still owns the child here. The child is destroyed when the function returns, after
    // the erase.
    children_.erase(it);
    return true;
}

// Each child is removed from the back through Remove, so the observer hears about every one of
// them.
void CContainerUI::RemoveAll() {
    while (!children_.empty()) Remove(children_.back().get());
}

CControlUI* CContainerUI::GetItemAt(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

void CContainerUI::SetInset(const Rect& inset) {
    if (inset == inset_) return;
    inset_ = inset;
    Changed(ControlChange::Size);
}

void CContainerUI::SetChildPadding(int padding) {
    if (padding < 0) padding = 0;
    if (padding == child_padding_) return;
    child_padding_ = padding;
    Changed(ControlChange::Size);
}

bool CContainerUI::SetAttribute(std::string_view name, std::string_view value, std::string* error) {
    if (name == "inset") {
        Rect inset;
        if (!ParseRect(value, inset)) return BadAttributeValue(name, value, error);
        SetInset(inset);
        return true;
    }
    if (name == "childpadding") {
        int padding = 0;
        if (!ParseLength(value, padding)) return BadAttributeValue(name, value, error);
        SetChildPadding(padding);
        return true;
    }
    return CControlUI::SetAttribute(name, value, error);
}

// ---- COptionUI

void COptionUI::Selected(bool selected, bool notify) {
    // A repeated selection returns here. So clicking an already selected grouped option neither
    // notifies nor touches the rest of the group.
    if (selected == selected_) return;
    selected_ = selected;
    Changed(ControlChange::Selected);
    if (!group_.empty() && GetManager()) {
        // Deselecting a grouped option returns before the notification. This is how the other
        // options of a group stay silent when one of them is selected. Without a manager, no group
        // is looked up.
        if (!selected_) return;
        // Each other option runs this same method with false and stops at the early return above,
        // so the recursion is one level deep.
        for (COptionUI* other : GetManager()->GetOptionGroup(group_)) {
            if (other != this) other->Selected(false, notify);
        }
    }
    if (notify) SendNotify(kNotifySelectChanged);
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    // Runs only after the base class has sent "click". A grouped option is always selected; an
    // ungrouped one toggles.
    Selected(group_.empty() ? !selected_ : true);
    return true;
}

bool COptionUI::SetAttribute(std::string_view name, std::string_view value, std::string* error) {
    if (name == "group") {
        SetGroup(FromUtf8(value));
        return true;
    }
    if (name == "selected") {
        bool selected = false;
        if (!ParseBool(value, selected)) return BadAttributeValue(name, value, error);
        // A layout's initial state is not a user's choice: no notification for it.
        Selected(selected, false);
        return true;
    }
    return CButtonUI::SetAttribute(name, value, error);
}

// ---- CEditUI

void CEditUI::SetReadOnly(bool read_only) {
    if (read_only == read_only_) return;
    read_only_ = read_only;
    Changed(ControlChange::Options);
}

void CEditUI::SetTextByUser(std::u16string text) {
    // Identical text sends neither a change nor "textchanged".
    if (text == GetText()) return;
    SetText(std::move(text));
    SendNotify(kNotifyTextChanged);
}

bool CEditUI::SetAttribute(std::string_view name, std::string_view value, std::string* error) {
    if (name == "multiline" || name == "readonly") {
        bool flag = false;
        if (!ParseBool(value, flag)) return BadAttributeValue(name, value, error);
        if (name == "multiline") {
            // multiline has no setter here, and the change is reported even when the flag keeps
            // its value.
            multiline_ = flag;
            Changed(ControlChange::Options);
        } else {
            SetReadOnly(flag);
        }
        return true;
    }
    return CLabelUI::SetAttribute(name, value, error);
}

// ---- CListUI

void CListUI::AddColumn(std::u16string text, int width) {
    // A negative width becomes 0, the value that lets the view decide.
    columns_.push_back({std::move(text), std::max(0, width)});
    Changed(ControlChange::Columns);
}

std::size_t CListUI::AddRow(std::vector<std::u16string> cells) {
    rows_.push_back(std::move(cells));
    Changed(ControlChange::Rows);
    return rows_.size() - 1;
}

std::u16string CListUI::GetItemText(std::size_t row, std::size_t column) const {
    if (row >= rows_.size() || column >= rows_[row].size()) return {};
    return rows_[row][column];
}

bool CListUI::RemoveRow(std::size_t row) {
    if (row >= rows_.size()) return false;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    // Keeps the selection on the same row. With row 3 selected, removing row 1 leaves row 2
    // selected, and removing row 3 clears the selection. A shifted selection sends no
    // "itemselect".
    if (cur_sel_ == static_cast<int>(row)) {
        cur_sel_ = -1;
    } else if (cur_sel_ > static_cast<int>(row)) {
        --cur_sel_;
    }
    Changed(ControlChange::Rows);
    return true;
}

void CListUI::RemoveAll() {
    // With nothing to clear, no change event is raised.
    if (rows_.empty() && cur_sel_ == -1) return;
    rows_.clear();
    cur_sel_ = -1;
    Changed(ControlChange::Rows);
}

bool CListUI::SelectItem(int row) {
    // -1 (no selection) is accepted; anything below it, or past the last row, fails.
    if (row < -1 || row >= static_cast<int>(rows_.size())) return false;
    if (row == cur_sel_) return true;
    cur_sel_ = row;
    Changed(ControlChange::Selected);
    // Clearing to -1 raises the change event but sends no "itemselect".
    if (row >= 0) SendNotify(kNotifyItemSelect, static_cast<std::uint64_t>(row));
    return true;
}

bool CListUI::ClickItem(int row) {
    if (!IsVisible() || !IsEnabled() || row < 0 || row >= static_cast<int>(rows_.size())) return false;
    // The bounds check above guarantees this selection succeeds. "itemclick" follows even if the
    // row was already selected, so every click notifies.
    SelectItem(row);
    SendNotify(kNotifyItemClick, static_cast<std::uint64_t>(row));
    return true;
}

}  // namespace ui
