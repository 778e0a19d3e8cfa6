#pragma once
// Reads a window layout file (XML) into a control tree. The form:
//
//   <Window size="227,56" caption="0,0,0,30">
//     <Font .../> <Default .../> <Image .../>          (accepted and ignored)
//     <VerticalLayout bkcolor="#FFFFFFFF" inset="4,4,4,4">   (exactly one root control)
//       <Text name="voice_text" text="..." textcolor="0xFF000000"/>
//       <HorizontalLayout height="30" childpadding="4">
//         <Button name="ok" text="&lt;i res\ok.png&gt; OK" normalimage="res\btn.png"/>
//         <Option name="a" group="g" selected="true"/>
//       </HorizontalLayout>
//       <Edit name="phone"/>  <Edit name="content" multiline="true"/>
//       <List name="CustomList">
//         <ListHeader><ListHeaderItem text="Word" width="120"/>...</ListHeader>
//       </List>
//       <Container name="Arrow" float="true" pos="260,0,0,0"/>  <Control/>
//     </VerticalLayout>
//   </Window>
//
// Controls: Control, Container, VerticalLayout, HorizontalLayout, Label, Text, Button,
// Option, Edit, RichEdit (a multi-line Edit), List. Attributes: see CControlUI and the
// classes in controls.h; unknown attributes are ignored. Malformed XML, another root
// element, an unknown element, children under a control that holds none, or a malformed
// attribute value give an error naming the line, never a crash.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "ui/control.h"
#include "ui/geometry.h"

namespace ui {

struct WindowAttributes {
    Size size;     // initial size; 0 when not given
    Rect caption;  // the title-bar area, as written
};

struct LayoutResult {
    std::unique_ptr<CControlUI> root;  // null on error
    WindowAttributes window;
    std::string error;                 // "line N: ..." on error, empty on success
    bool ok() const { return root != nullptr; }
};

LayoutResult ParseLayout(std::string_view xml);
// Reads the file and parses it; a file that cannot be read is an error naming the path.
LayoutResult LoadLayoutFile(const std::filesystem::path& path);

// A control of the class an element name stands for ("Button" -> CButtonUI), or null for
// a name that is no control. For building controls at run time from the same names.
std::unique_ptr<CControlUI> CreateControl(std::string_view element_name);

}  // namespace ui
