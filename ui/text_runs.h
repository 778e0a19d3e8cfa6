#pragma once
// Control texts may carry the inline image markup "<i path>": the image at `path` (relative
// to the resource folder) is drawn at that place among the text, as in
// "Auto start     <i res\Menu\OpenStatus.png>". Nothing else is markup: any other "<" is
// plain text, and so is an "<i" without a closing ">" or without a path.
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct TextRun {
    enum class Kind { Text, Image };
    Kind kind = Kind::Text;
    std::u16string value;  // the text, or the image path as written
    bool operator==(const TextRun&) const = default;
};

std::vector<TextRun> ParseTextRuns(std::u16string_view text);

// The text without its images (what a reader of the control sees as words).
std::u16string PlainTextOf(std::u16string_view text);

}  // namespace ui
