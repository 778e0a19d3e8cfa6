#pragma once
// Messages a window receives in WindowImplBase::HandleMessage. The numbers are those of the
// window system the program was designed on, so that code comparing them (the tray
// callback 1124 with right-button-down 0x204) reads as designed.
#include <cstdint>

namespace ui {

struct WindowMessage {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
};

inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;     // the window lost the focus
inline constexpr std::uint32_t WM_CLOSE = 0x0010;         // not sent by this layer; free for callers
inline constexpr std::uint32_t WM_TIMER = 0x0113;         // wParam: timer id
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;   // tray callbacks: lParam holds these
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_USER = 0x0400;          // first number free for the program

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

}  // namespace ui
