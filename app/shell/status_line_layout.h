#pragma once
// Where the status line goes and how wide it gets. Pure arithmetic on screen numbers, so
// the rules can be checked without a window.
#include <string>

namespace parlomo {

enum class VoiceMode { Dictation = 0, Command = 1, Translation = 2 };

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

inline constexpr int kStatusLineHeight = 56;
inline constexpr int kStatusLineBaseWidth = 227;

// Pixels per character: wider for recognized Chinese text, whose glyphs are full width.
int StatusCharWidth(bool status_flag, int language_index);

// The width the status line asks for on a work area `work_area_width` pixels wide. When the
// text does not fit it is cut in place to n characters ending in "...".
int StatusLineWidth(std::u16string& text, int char_width, int work_area_width);

// Where the status line goes when it is placed beside the caret. `caret` holds the caret's
// bottom-right corner in screen coordinates when one is known. `current` is the window's
// rectangle now; the result is its new top-left corner (the size is then 227 x 56).
struct CaretPoint {
    bool known = false;
    int x = 0, y = 0;
};
struct ScreenPoint {
    int x = 0, y = 0;
};
ScreenPoint CaretPlacement(VoiceMode mode, const CaretPoint& caret, const std::u16string* text,
                           const ScreenRect& current, int work_area_width, int work_area_height);

}  // namespace parlomo
