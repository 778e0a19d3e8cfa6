#pragma once
// The control tree of a window: plain C++ objects, usable without any display. A window's
// layout file builds the tree (layout_parser.h); the program finds controls by name,
// reads and changes their properties, and adds controls at run time. When the window is
// drawn, the drawing layer watches the tree through its paint manager and mirrors every
// change; without it the tree is all there is.
//
// Ownership: a container owns its children (std::unique_ptr); the paint manager owns the
// root. Controls are used on the UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.h"
#include "ui/text_runs.h"

namespace ui {

class CPaintManagerUI;

enum class ControlKind {
    Control,           // a plain area (spacer)
    Container,         // children stacked on top of each other, each filling it
    VerticalLayout,
    HorizontalLayout,
    Label,             // "Label" and "Text" in layouts
    Button,
    Option,            // a checkable button, exclusive within its group
    Edit,
    List,              // rows of text cells under a header of text columns
};

// What changed on a control, for the layer that draws it.
enum class ControlChange { Text, Colors, Images, Visible, Enabled, Size, Position, Selected, Rows, Columns, Options };

class CControlUI {
public:
    explicit CControlUI(ControlKind kind = ControlKind::Control);
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    ControlKind GetKind() const { return kind_; }

    const std::u16string& GetName() const { return name_; }
    void SetName(std::u16string name) { name_ = std::move(name); }

    // The text as set, including any "<i path>" image markup (text_runs.h).
    const std::u16string& GetText() const { return text_; }
    void SetText(std::u16string text);
    std::vector<TextRun> GetTextRuns() const { return ParseTextRuns(text_); }

    std::int64_t GetTag() const { return tag_; }
    void SetTag(std::int64_t tag) { tag_ = tag; }

    // Colours are ARGB (0xFF0000FF is opaque blue); 0 means none (the default look).
    std::uint32_t GetBkColor() const { return bk_color_; }
    void SetBkColor(std::uint32_t argb);
    std::uint32_t GetTextColor() const { return text_color_; }
    void SetTextColor(std::uint32_t argb);

    // Image paths as written (backslashes allowed), relative to the resource folder;
    // empty means none. The normal image is a button's face, the background image is
    // drawn behind any control.
    const std::u16string& GetNormalImage() const { return normal_image_; }
    void SetNormalImage(std::u16string path);
    const std::u16string& GetBkImage() const { return bk_image_; }
    void SetBkImage(std::u16string path);

    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible);
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // Fixed size in pixels; 0 lets the layout decide.
    int GetFixedWidth() const { return fixed_width_; }
    void SetFixedWidth(int width);
    int GetFixedHeight() const { return fixed_height_; }
    void SetFixedHeight(int height);
    // Space kept free around the control inside its parent's layout.
    const Rect& GetPadding() const { return padding_; }
    void SetPadding(const Rect& padding);

    // A floating control is taken out of its parent's layout and placed at GetPos(),
    // relative to the parent's top-left corner (right/bottom of 0 keep the natural size).
    bool IsFloat() const { return float_; }
    void SetFloat(bool floating);
    const Rect& GetPos() const { return pos_; }
    void SetPos(const Rect& pos);

    // Applies one layout attribute given as UTF-8 text. Unknown names are ignored (true);
    // a malformed value of a known one returns false with `error` saying why.
    virtual bool SetAttribute(std::string_view name, std::string_view value, std::string* error);

    // What a mouse click does: sends "click" (and what the control adds to it). Does
    // nothing and returns false when the control is hidden or disabled.
    virtual bool Activate();

    CControlUI* GetParent() const { return parent_; }
    CPaintManagerUI* GetManager() const { return manager_; }

    // Children, for the containers; none for the others.
    virtual std::size_t GetCount() const { return 0; }
    virtual CControlUI* GetItemAt(std::size_t) const { return nullptr; }

protected:
    // Tells the drawing layer (through the manager) that a property changed.
    void Changed(ControlChange what);
    void SendNotify(std::string_view type, std::uint64_t wparam = 0, std::int64_t lparam = 0);

private:
    friend class CContainerUI;
    friend class CPaintManagerUI;
    void Attach(CPaintManagerUI* manager, CControlUI* parent);

    ControlKind kind_;
    std::u16string name_;
    std::u16string text_;
    std::int64_t tag_ = 0;
    std::uint32_t bk_color_ = 0;
    std::uint32_t text_color_ = 0;
    std::u16string normal_image_;
    std::u16string bk_image_;
    bool visible_ = true;
    bool enabled_ = true;
    int fixed_width_ = 0;
    int fixed_height_ = 0;
    Rect padding_;
    bool float_ = false;
    Rect pos_;
    CControlUI* parent_ = nullptr;
    CPaintManagerUI* manager_ = nullptr;
};

}  // namespace ui
