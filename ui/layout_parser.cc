/*
 * Turns layout XML into a control tree using tinyxml2. ParseLayout checks the XML and its <Window>
 * root and reads the window's size and caption. It then passes the single root control to
 * BuildControl, which makes each control by element name through CreateControl, applies its
 * attributes and recurses into its children; a list's <ListHeader> becomes columns instead of
 * children. The first failure stops the whole parse, leaves a "line N: ..." message and a null
 * root, and partly built controls are freed by their unique_ptr.
 */
#include "ui/layout_parser.h"

#include <fstream>
#include <sstream>

#include <tinyxml2.h>

#include "ui/attribute_values.h"
#include "ui/controls.h"
#include "ui/utf_text.h"

namespace ui {

namespace {

// Deeper nesting than any real window has; bounds the recursion for hostile input.
constexpr int kMaxDepth = 64;

std::string LineError(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// Skipped only as direct children of <Window>; nested inside a control they reach BuildControl,
// where CreateControl knows none of them, and fail as unknown elements.
bool IsIgnoredElement(std::string_view name) {
    return name == "Font" || name == "Default" || name == "Image" || name == "Style";
}

bool ApplyAttributes(const tinyxml2::XMLElement& element, CControlUI& control, std::string& error) {
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
        std::string why;
        if (!control.SetAttribute(a->Name(), a->Value(), &why)) {
            error = LineError(element.GetLineNum(), "<" + std::string(element.Name()) + "> " + why);
            return false;
        }
    }
    return true;
}

// Each <ListHeaderItem> adds one column in order; a missing text gives an empty title and a
// missing width keeps 0, while a width ParseLength rejects is an error. For text="Word"
// width="120" the call is AddColumn(u"Word", 120).
bool ReadListHeader(const tinyxml2::XMLElement& header, CListUI& list, std::string& error) {
    for (const tinyxml2::XMLElement* item = header.FirstChildElement(); item; item = item->NextSiblingElement()) {
        if (std::string_view(item->Name()) != "ListHeaderItem") {
            error = LineError(item->GetLineNum(), "<ListHeader> holds <ListHeaderItem> only, not <" +
                                                      std::string(item->Name()) + ">");
            return false;
        }
        const char* text = item->Attribute("text");
        int width = 0;
        if (const char* w = item->Attribute("width"); w && !ParseLength(w, width)) {
            error = LineError(item->GetLineNum(), "<ListHeaderItem> bad value \"" + std::string(w) +
                                                      "\" for attribute \"width\"");
            return false;
        }
        list.AddColumn(text ? FromUtf8(text) : std::u16string(), width);
    }
    return true;
}

// ParseLayout starts the root control at depth 1 and each child adds one, so a control at depth 65
// fails here before anything of it is created.
std::unique_ptr<CControlUI> BuildControl(const tinyxml2::XMLElement& element, int depth, std::string& error) {
    if (depth > kMaxDepth) {
        error = LineError(element.GetLineNum(), "controls nested deeper than " + std::to_string(kMaxDepth) + " levels");
        return nullptr;
    }
    std::unique_ptr<CControlUI> control = CreateControl(element.Name());
    if (!control) {
        error = LineError(element.GetLineNum(), "unknown element <" + std::string(element.Name()) + ">");
        return nullptr;
    }
    if (!ApplyAttributes(element, *control, error)) return nullptr;

    // Both casts are kept because a list consumes <ListHeader> whether or not it is also a
    // container; every other child needs a container, otherwise it is an error at the child's
    // line.
    auto* container = dynamic_cast<CContainerUI*>(control.get());
    auto* list = dynamic_cast<CListUI*>(control.get());
    for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        std::string_view child_name = child->Name();
        if (list && child_name == "ListHeader") {
            if (!ReadListHeader(*child, *list, error)) return nullptr;
            continue;
        }
        if (!container) {
            error = LineError(child->GetLineNum(), "<" + std::string(element.Name()) + "> cannot hold <" +
                                                       std::string(child_name) + ">");
            return nullptr;
        }
        std::unique_ptr<CControlUI> built = BuildControl(*child, depth + 1, error);
        if (!built) return nullptr;
        container->Add(std::move(built));
    }
    return control;
}

bool ReadWindowAttributes(const tinyxml2::XMLElement& window, WindowAttributes& out, std::string& error) {
    for (const tinyxml2::XMLAttribute* a = window.FirstAttribute(); a; a = a->Next()) {
        std::string_view name = a->Name();
        bool ok = true;
        if (name == "size") ok = ParseSize(a->Value(), out.size);
        else if (name == "caption") ok = ParseRect(a->Value(), out.caption);
        if (!ok) {
            error = LineError(window.GetLineNum(), "<Window> bad value \"" + std::string(a->Value()) +
                                                       "\" for attribute \"" + std::string(name) + "\"");
            return false;
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<CControlUI> CreateControl(std::string_view name) {
    if (name == "Control") return std::make_unique<CControlUI>();
    if (name == "Container") return std::make_unique<CContainerUI>();
    if (name == "VerticalLayout") return std::make_unique<CVerticalLayoutUI>();
    if (name == "HorizontalLayout") return std::make_unique<CHorizontalLayoutUI>();
    if (name == "Label" || name == "Text") return std::make_unique<CLabelUI>();
    if (name == "Button") return std::make_unique<CButtonUI>();
    if (name == "Option") return std::make_unique<COptionUI>();
    if (name == "Edit") return std::make_unique<CEditUI>();
    if (name == "RichEdit") {
        // multiline is set here, before BuildControl applies the element's attributes, so a
        // multiline attribute written on the <RichEdit> itself still takes effect over it.
        auto edit = std::make_unique<CEditUI>();
        edit->SetAttribute("multiline", "true", nullptr);
        return edit;
    }
    if (name == "List") return std::make_unique<CListUI>();
    return nullptr;
}

LayoutResult ParseLayout(std::string_view xml) {
    LayoutResult result;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        const char* detail = doc.ErrorStr();
        result.error = LineError(doc.ErrorLineNum(), std::string("malformed XML: ") + (detail ? detail : "unknown error"));
        return result;
    }
    const tinyxml2::XMLElement* window = doc.RootElement();
    if (!window) {
        result.error = LineError(1, "no root element");
        return result;
    }
    if (std::string_view(window->Name()) != "Window") {
        result.error = LineError(window->GetLineNum(), "root element is <" + std::string(window->Name()) +
                                                           ">, expected <Window>");
        return result;
    }
    // Window attributes are checked before any control, so a bad size is reported even when the
    // controls are wrong too.
    if (!ReadWindowAttributes(*window, result.window, result.error)) return result;

    std::unique_ptr<CControlUI> root;
    // Ignored elements may stand before or after the root control; for
    // <Window><Font/><VerticalLayout/><Label/></Window> the error names the <Label> line as a
    // second root.
    for (const tinyxml2::XMLElement* child = window->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (IsIgnoredElement(child->Name())) continue;
        if (root) {
            result.error = LineError(child->GetLineNum(), "<Window> holds one root control; <" +
                                                              std::string(child->Name()) + "> is a second one");
            return result;
        }
        root = BuildControl(*child, 1, result.error);
        if (!root) return result;
    }
    if (!root) {
        result.error = LineError(window->GetLineNum(), "<Window> holds no control");
        return result;
    }
    result.root = std::move(root);
    return result;
}

LayoutResult LoadLayoutFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        LayoutResult result;
        result.error = "cannot read layout file " + path.string();
        return result;
    }
    std::ostringstream content;
    content << in.rdbuf();
    LayoutResult result = ParseLayout(content.str());
    if (!result.ok()) result.error = path.string() + ", " + result.error;
    return result;
}

}  // namespace ui
