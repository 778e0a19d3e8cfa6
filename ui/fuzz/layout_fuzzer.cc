// libFuzzer target for the layout reader: layout files are read at run time from beside
// the program, so a damaged one must give an error, never a crash.
// The first byte picks what is done besides parsing:
//   bit 0: put the tree under a paint manager and act on every control (click, find by
//          name, list rows), as a window would;
//   bit 1: also run the text-run and attribute value readers over the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/attribute_values.h"
#include "ui/controls.h"
#include "ui/layout_parser.h"
#include "ui/paint_manager.h"
#include "ui/text_runs.h"
#include "ui/utf_text.h"

namespace {

class CountingNotifier : public ui::INotifyUI {
public:
    void Notify(ui::TNotifyUI& msg) override { count += msg.pSender != nullptr; }
    std::size_t count = 0;
};

void Exercise(ui::CPaintManagerUI& pm, ui::CControlUI* control) {
    if (!control) return;
    pm.FindControl(control->GetName());
    control->GetTextRuns();
    control->Activate();
    if (auto* list = dynamic_cast<ui::CListUI*>(control)) {
        list->AddRow({u"a", u"b"});
        list->ClickItem(0);
        list->RemoveRow(0);
    }
    for (std::size_t i = 0; i < control->GetCount(); ++i) Exercise(pm, control->GetItemAt(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t options = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    ui::LayoutResult layout = ui::ParseLayout(input);
    if (layout.ok() == !layout.error.empty()) __builtin_trap();  // exactly one of tree or error
    if (layout.ok() && (options & 1)) {
        ui::CPaintManagerUI pm;
        CountingNotifier notifier;
        pm.AddNotifier(&notifier);
        pm.AttachRoot(std::move(layout.root));
        Exercise(pm, pm.GetRoot());
    }
    if (options & 2) {
        const std::u16string wide = ui::FromUtf8(input);
        ui::ParseTextRuns(wide);
        ui::FromUtf8(ui::ToUtf8(wide));
        std::uint32_t color;
        ui::ParseColor(input, color);
        ui::Rect rect;
        ui::ParseRect(input, rect);
        ui::Size size_value;
        ui::ParseSize(input, size_value);
    }
    return 0;
}
