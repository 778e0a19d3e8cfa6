/*
 * Splits a control text into text runs and image runs, finding each "<i", a blank, a path and ">"
 * in one left-to-right scan. PlainTextOf reuses that parse and keeps only the text runs.
 * Neighbouring text pieces are merged, so two text runs never stand next to each other.
 */
#include "ui/text_runs.h"

namespace ui {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Appending to the previous text run keeps a text that is split around a non-markup "<i" as one
// run; empty pieces add nothing.
void AppendText(std::vector<TextRun>& runs, std::u16string_view text) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().kind == TextRun::Kind::Text) {
        runs.back().value.append(text);
    } else {
        runs.push_back({TextRun::Kind::Text, std::u16string(text)});
    }
}

}  // namespace

std::vector<TextRun> ParseTextRuns(std::u16string_view text) {
    std::vector<TextRun> runs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t open = text.find(u"<i", pos);
        if (open == std::u16string_view::npos) break;
        std::size_t after = open + 2;
        std::size_t close = text.find(u'>', after);
        // Markup needs a blank right after "<i" and a ">" later on; "<img>" therefore stays text.
        bool markup = after < text.size() && IsBlank(text[after]) && close != std::u16string_view::npos;
        std::u16string_view path;
        if (markup) {
            path = text.substr(after, close - after);
            while (!path.empty() && IsBlank(path.front())) path.remove_prefix(1);
            while (!path.empty() && IsBlank(path.back())) path.remove_suffix(1);
            // A path made only of blanks, as in "<i >", falls back to plain text.
            markup = !path.empty();
        }
        // The text up to and including "<i" is emitted and the scan resumes just after it. For
        // example, "a<ib>" becomes the single text run "a<ib>".
        if (!markup) {
            AppendText(runs, text.substr(pos, after - pos));
            pos = after;
            continue;
        }
        AppendText(runs, text.substr(pos, open - pos));
        runs.push_back({TextRun::Kind::Image, std::u16string(path)});
        pos = close + 1;
    }
    AppendText(runs, text.substr(pos));
    return runs;
}

std::u16string PlainTextOf(std::u16string_view text) {
    std::u16string plain;
    for (const auto& run : ParseTextRuns(text)) {
        if (run.kind == TextRun::Kind::Text) plain += run.value;
    }
    return plain;
}

}  // namespace ui
