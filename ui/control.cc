/*
 * Implements the common control part. Each setter stores a property and reports it through
 * Changed, but only when the value really changes, so the drawing layer is not told about no-ops.
 * SetAttribute turns layout text into calls to these setters. Activate and SendNotify pass user
 * actions to the manager. Attach connects a whole subtree to a manager and a parent. Until Attach
 * has given a control its manager, its changes and notifications go nowhere.
 */
#include "ui/control.h"

#include "ui/attribute_values.h"
#include "ui/paint_manager.h"
#include "ui/utf_text.h"

namespace ui {

CControlUI::CControlUI(ControlKind kind) : kind_(kind) {}

CControlUI::~CControlUI() = default;

// Comparing first keeps repeated sets from raising change events. Every setter in this file
// follows the same compare-then-notify pattern.
void CControlUI::SetText(std::u16string text) {
    if (text == text_) return;
    text_ = std::move(text);
    Changed(ControlChange::Text);
}

void CControlUI::SetBkColor(std::uint32_t argb) {
    if (argb == bk_color_) return;
    bk_color_ = argb;
    Changed(ControlChange::Colors);
}

void CControlUI::SetTextColor(std::uint32_t argb) {
    if (argb == text_color_) return;
    text_color_ = argb;
    Changed(ControlChange::Colors);
}

void CControlUI::SetNormalImage(std::u16string path) {
    if (path == normal_image_) return;
    normal_image_ = std::move(path);
    Changed(ControlChange::Images);
}

void CControlUI::SetBkImage(std::u16string path) {
    if (path == bk_image_) return;
    bk_image_ = std::move(path);
    Changed(ControlChange::Images);
}

void CControlUI::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Changed(ControlChange::Visible);
}

void CControlUI::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Changed(ControlChange::Enabled);
}

void CControlUI::SetFixedWidth(int width) {
    // A negative width is clamped to 0 ("layout decides") before the comparison. So
    // SetFixedWidth(-5) on a control already at 0 sends no change.
    if (width < 0) width = 0;
    if (width == fixed_width_) return;
    fixed_width_ = width;
    Changed(ControlChange::Size);
}

void CControlUI::SetFixedHeight(int height) {
    if (height < 0) height = 0;
    if (height == fixed_height_) return;
    fixed_height_ = height;
    Changed(ControlChange::Size);
}

void CControlUI::SetPadding(const Rect& padding) {
    if (padding == padding_) return;
    padding_ = padding;
    Changed(ControlChange::Size);
}

void CControlUI::SetFloat(bool floating) {
    if (floating == float_) return;
    float_ = floating;
    Changed(ControlChange::Position);
}

void CControlUI::SetPos(const Rect& pos) {
    if (pos == pos_) return;
    pos_ = pos;
    Changed(ControlChange::Position);
}

// Dispatches on the attribute name. A value that fails to parse returns through BadAttributeValue
// before any setter runs, so the property keeps its old value. Name and tag go through setters
// that raise no change event.
bool CControlUI::SetAttribute(std::string_view name, std::string_view value, std::string* error) {
    if (name == "name") {
        SetName(FromUtf8(value));
    } else if (name == "text") {
        SetText(FromUtf8(value));
    } else if (name == "tag") {
        std::int64_t tag = 0;
        if (!ParseInt(value, tag)) return BadAttributeValue(name, value, error);
        SetTag(tag);
    } else if (name == "bkcolor" || name == "textcolor") {
        std::uint32_t color = 0;
        if (!ParseColor(value, color)) return BadAttributeValue(name, value, error);
        name == "bkcolor" ? SetBkColor(color) : SetTextColor(color);
    } else if (name == "normalimage") {
        SetNormalImage(FromUtf8(value));
    } else if (name == "bkimage") {
        SetBkImage(FromUtf8(value));
    } else if (name == "visible" || name == "enabled" || name == "float") {
        bool flag = false;
        if (!ParseBool(value, flag)) return BadAttributeValue(name, value, error);
        if (name == "visible") SetVisible(flag);
        else if (name == "enabled") SetEnabled(flag);
        else SetFloat(flag);
    } else if (name == "width" || name == "height") {
        int length = 0;
        if (!ParseLength(value, length)) return BadAttributeValue(name, value, error);
        name == "width" ? SetFixedWidth(length) : SetFixedHeight(length);
    } else if (name == "padding" || name == "pos") {
        Rect rect;
        if (!ParseRect(value, rect)) return BadAttributeValue(name, value, error);
        name == "padding" ? SetPadding(rect) : SetPos(rect);
    }
    return true;
}

// A hidden or disabled control ignores the click. COptionUI::Activate calls this first (through
// CButtonUI) and stops when it returns false.
bool CControlUI::Activate() {
    if (!visible_ || !enabled_) return false;
    SendNotify(std::string(kNotifyClick));
    return true;
}

void CControlUI::Changed(ControlChange what) {
    // Both the manager and its observer are optional. If either is missing, the change is simply
    // dropped.
    if (manager_ && manager_->GetObserver()) manager_->GetObserver()->OnControlChanged(this, what);
}

void CControlUI::SendNotify(std::string_view type, std::uint64_t wparam, std::int64_t lparam) {
    if (manager_) manager_->SendNotify(this, type, wparam, lparam);
}

// Recurses through the virtual child accessors, so attaching a container hands the manager to
// every descendant, each with its own container as parent. A leaf stops at zero children.
void CControlUI::Attach(CPaintManagerUI* manager, CControlUI* parent) {
    manager_ = manager;
    parent_ = parent;
    for (std::size_t i = 0; i < GetCount(); ++i) GetItemAt(i)->Attach(manager, this);
}

}  // namespace ui
