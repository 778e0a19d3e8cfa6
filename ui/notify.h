#pragma once
// Notifications: what a control tells its window when the user acts on it.
#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

class CControlUI;

// The notification types the program's windows react to, and the two the edits and lists
// send besides.
inline constexpr std::string_view kNotifyClick = "click";
inline constexpr std::string_view kNotifySelectChanged = "selectchanged";
inline constexpr std::string_view kNotifyItemClick = "itemclick";
inline constexpr std::string_view kNotifyItemSelect = "itemselect";
inline constexpr std::string_view kNotifyKillFocus = "killfocus";
inline constexpr std::string_view kNotifyTextChanged = "textchanged";

struct TNotifyUI {
    std::string sType;              // one of the kNotify* types
    CControlUI* pSender = nullptr;  // the control that sent it; valid during the call only
    std::uint64_t wParam = 0;       // "itemclick"/"itemselect": the row index
    std::int64_t lParam = 0;
};

// Receives every notification of the controls of one window (the window itself).
class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

}  // namespace ui
