#pragma once
// The focused window is whatever the test sets (nothing at first).
#include "platform/focused_window.h"

namespace parlomo::fakes {

class FakeFocusedWindow : public FocusedWindow {
public:
    std::optional<std::uint64_t> Current() override { return focused; }
    std::optional<std::uint64_t> focused;
};

}  // namespace parlomo::fakes
