// Status line sizing, cutting and caret placement: pure screen arithmetic.
#include "app/shell/status_line_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace parlomo {
namespace {

// Walks the UTF-16 units once. A high surrogate (D800–DBFF) must be followed by a low one
// (DC00–DFFF), and the two are taken as one character. A high surrogate at the end, or a low one
// on its own, counts as lone. Example: u"x" followed by D83D gives true at i = 1, because i + 1
// reaches the size.
bool HasLoneSurrogate(const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
            // Skips the low half of a pair, so the loop does not meet it again and report it as a
            // lone low surrogate.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

// Each case pairs the status flag and a language number with the expected pixel width per
// character. Only non-status text in languages 114, 115, 117 and 118 gets 18; the neighbours 113,
// 116 and 119, zero, 24 and -1 all get 11.
TEST(StatusLineLayoutTest, CharWidthIsWideOnlyForRecognizedChineseText) {
    struct Case {
        bool status;
        int language;
        int width;
    };
    const Case cases[] = {
        {false, 114, 18}, {false, 115, 18}, {false, 117, 18}, {false, 118, 18},  // cmn/yue codes
        {true, 118, 11},                                                          // a prompt is never wide
        {false, 116, 11}, {false, 113, 11},                                       // ja_JP, ko_KR
        {false, 0, 11},   {false, 24, 11},  {false, -1, 11}, {false, 119, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusCharWidth(c.status, c.language), c.width) << "status " << c.status << " language " << c.language;
}

// The expected maxima in these cases (1024 for 1280, 512 for 640, 358 for 448, 120 for 150) are
// four fifths of the work area, rounded down. When a cut is needed, n = (max - 56) / char_width -
// 4 characters are kept. Below the maximum, the width is 227 plus char_width for each character
// past the eighth.
TEST(StatusLineLayoutTest, WidthAndCutFollowTheWorkArea) {
    struct Case {
        const char* name;
        size_t length;
        int char_width;
        int work_area_width;
        int width;
        size_t kept;  // characters left; a cut ends in "..."
    };
    const Case cases[] = {
        // 227 + 22 x 18 = 623 on a 1280-pixel area (max 1024): nothing cut.
        {"30 chars at 18 px", 30, 18, 1280, 623, 30},
        {"8 chars or fewer take the base width", 3, 18, 1280, 227, 3},
        {"empty", 0, 11, 1280, 227, 0},
        {"exactly the maximum", 8 + (1024 - 227) / 11, 11, 1280, 227 + 72 * 11, 8 + 72},
        // m = 512: n = (512 - 56) / 11 - 4 = 37 and (512 - 56) / 18 - 4 = 21.
        {"long text on a narrow area", 100, 11, 640, 512, 37},
        {"long Chinese text on a narrow area", 100, 18, 640, 512, 21},
        // m = 358 < 227 + 12 x 11 = 359, but n = 302 / 11 - 4 = 23 >= 20 characters.
        {"too wide but within n characters", 20, 11, 448, 358, 20},
        // m = 120: n = 64 / 11 - 4 = 1, too small to cut.
        {"n of 4 or less never cuts", 30, 11, 150, 120, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text(c.length, u'x');
        // StatusLineWidth takes the text by reference and cuts it in place, so the checks below
        // look at the same string after the call.
        EXPECT_EQ(StatusLineWidth(text, c.char_width, c.work_area_width), c.width);
        // This is an ASSERT because the substr checks below index by kept; on a text of another
        // length they would test the wrong units.
        ASSERT_EQ(text.size(), c.kept);
        // Only a cut text ends in three dots. Everything before them must still be the original
        // 'x' units.
        if (c.kept < c.length) {
            EXPECT_EQ(text.substr(c.kept - 3), u"...");
            EXPECT_EQ(text.substr(0, c.kept - 3), std::u16string(c.kept - 3, u'x'));
        }
    }
}

// At 11 px on a 640-pixel area n = 37, so every case must end with 34 units and "...". The emoji
// is placed so that a plain cut at unit 34 would split it, drop it, or leave it whole. In every
// case the result must hold no lone surrogate.
TEST(StatusLineLayoutTest, CutNeverLeavesHalfASurrogatePair) {
    // n = 37 on a 640-pixel area at 11 px: the cut keeps 34 characters and three dots.
    const std::u16string emoji = u"\U0001F600";  // one character, two UTF-16 units
    struct Case {
        const char* name;
        size_t pair_at;  // index of the high surrogate
    };
    const Case cases[] = {
        {"pair split by the first dot", 33},
        {"pair replaced by the dots", 34},
        {"pair split at the end", 36},
        {"pair kept whole before the dots", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text(100, u'x');
        // Overwrites two 'x' units with the two-unit emoji, so the text stays 100 units long
        // before the cut.
        text.replace(c.pair_at, 2, emoji);
        EXPECT_EQ(StatusLineWidth(text, 11, 640), 512);
        EXPECT_EQ(text.size(), 37u);
        EXPECT_EQ(text.substr(34), u"...");
        EXPECT_FALSE(HasLoneSurrogate(text)) << "cut text holds a lone surrogate";
        // Only at index 32 does the pair lie wholly before the dots, so only there must it survive
        // unchanged.
        if (c.pair_at == 32) {
            EXPECT_EQ(text.substr(32, 2), emoji);
        }
    }
}

// With no usable caret, or in command mode, the window goes to the bottom-right. Its x is 1280
// minus the current width and its y is 1024 - 56, so the translation case with a 527-pixel window
// gets 753. Otherwise x follows the caret, pulled left when the predicted text width or the
// current window would pass the right edge, and never below 0.
TEST(StatusLineLayoutTest, CaretPlacement) {
    const std::u16string prompt = u"Please hold down the voice key to speak";  // 39: predicts 227 + 31 x 18 = 785
    const std::u16string eight = u"12345678";                                  // predicts 227
    const std::u16string long_text(200, u'x');                                 // predicts 3683
    const ScreenRect base{0, 0, 227, 56};
    struct Case {
        const char* name;
        VoiceMode mode;
        CaretPoint caret;
        const std::u16string* text;
        ScreenRect current;
        int x, y;
    };
    const Case cases[] = {
        {"no caret: bottom-right", VoiceMode::Dictation, {}, &prompt, base, 1280 - 227, 1024 - 56},
        {"no caret, translation", VoiceMode::Translation, {}, &prompt, {300, 300, 827, 356}, 1280 - 527, 1024 - 56},
        {"command mode ignores the caret", VoiceMode::Command, {true, 100, 200}, &prompt, base, 1053, 968},
        {"caret with room", VoiceMode::Dictation, {true, 100, 200}, &prompt, base, 100, 200},
        {"caret with room for the window but not the text", VoiceMode::Dictation, {true, 1100, 200}, &prompt,
         {0, 0, 100, 56}, 1100, 200},
        // 1280 - 1200 < 785 and 1200 + 227 > 1280: x = 1280 - 227 - 785 + 200.
        {"caret near the right edge", VoiceMode::Dictation, {true, 1200, 700}, &prompt, base, 468, 700},
        // 1280 - 1060 = 220 < 227: x = 1280 - 227 - 227 + 200.
        {"short text near the right edge", VoiceMode::Translation, {true, 1060, 10}, &eight, base, 1026, 10},
        // 1280 - 1000 >= 227 but a wide window would reach past the edge: x = 1280 - 800.
        {"wide window, text fits", VoiceMode::Dictation, {true, 1000, 10}, &eight, {0, 0, 800, 56}, 480, 10},
        {"no text predicts nothing", VoiceMode::Dictation, {true, 1000, 10}, nullptr, {0, 0, 800, 56}, 480, 10},
        // 1280 - 1024 - 3683 + 200 is far off the left edge.
        {"never off-screen left", VoiceMode::Dictation, {true, 1200, 10}, &long_text, {0, 0, 1024, 56}, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen size 1280 × 1024 is passed in, so every expected position is fixed arithmetic
        // and does not depend on the real display.
        ScreenPoint at = CaretPlacement(c.mode, c.caret, c.text, c.current, 1280, 1024);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

}  // namespace
}  // namespace parlomo
