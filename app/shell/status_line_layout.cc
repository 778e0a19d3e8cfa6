#include "app/shell/status_line_layout.h"

#include <algorithm>

namespace parlomo {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

int WantedWidth(size_t length, int char_width) {
    long extra = (static_cast<long>(length) - 8) * char_width;
    return kStatusLineBaseWidth + static_cast<int>(std::max(0L, extra));
}

}  // namespace

int StatusCharWidth(bool status_flag, int language_index) {
    bool chinese = language_index == 114 || language_index == 115 || language_index == 117 ||
                   language_index == 118;
    return !status_flag && chinese ? 18 : 11;
}

int StatusLineWidth(std::u16string& text, int char_width, int work_area_width) {
    int max_width = static_cast<int>(work_area_width * 0.8);
    int wanted = WantedWidth(text.size(), char_width);
    if (max_width < wanted) {
        int n = (max_width - 56) / char_width - 4;
        if (n > 4 && text.size() > static_cast<size_t>(n)) {
            size_t cut = static_cast<size_t>(n);
            // Never leave half of a surrogate pair in front of the dots.
            if (IsHighSurrogate(text[cut - 4])) text[cut - 4] = u'.';
            text[cut - 3] = text[cut - 2] = text[cut - 1] = u'.';
            text.resize(cut);
        }
    }
    return std::min(max_width, wanted);
}

ScreenPoint CaretPlacement(VoiceMode mode, const CaretPoint& caret, const std::u16string* text,
                           const ScreenRect& current, int work_area_width, int work_area_height) {
    int predicted = text ? WantedWidth(text->size(), 18) : 0;
    int cx = work_area_width;
    ScreenPoint at;
    if (mode != VoiceMode::Command && caret.known) {
        at.x = caret.x;
        if (caret.x + current.width() > cx) {
            // Too close to the right edge: step back by the window, and further back by the
            // text that is about to be shown when it would not fit either.
            at.x = cx - current.width();
            if (cx - caret.x < predicted) at.x -= predicted - 200;
        }
        // A long text near the right edge would push the line off the left of the screen.
        at.x = std::max(0, at.x);
        at.y = caret.y;
    } else {
        at.x = cx - current.width();
        at.y = work_area_height - current.height();
    }
    return at;
}

}  // namespace parlomo
