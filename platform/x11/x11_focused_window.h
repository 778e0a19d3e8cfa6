#pragma once
// The focused top-level window on X11, on a connection of its own.
#include "platform/focused_window.h"
#include "platform/x11/x_display.h"

namespace parlomo::x11 {

class X11FocusedWindow : public FocusedWindow {
public:
    std::optional<std::uint64_t> Current() override;

private:
    DisplayPtr display_;
    bool display_failed_ = false;  // logged once; later calls answer nullopt quietly
};

}  // namespace parlomo::x11
