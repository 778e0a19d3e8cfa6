/*
 * Parses INI bytes into lines that each keep their exact text and ending, classed as blank,
 * comment, header, entry or other, and edits that list in place. A lookup finds the first header
 * whose name matches after trimming and case folding, and scans up to the next header. Set,
 * RemoveKey and RemoveSection touch only the lines they change. Serialize joins all lines back,
 * with the byte order mark if the input had one. ValidateWrite keeps names and values from
 * breaking this line structure and belongs before any edit.
 */
#include "platform/ini_document.h"

#include "platform/text_codec.h"

namespace parlomo {
namespace {

// The byte order mark that Parse strips and Serialize puts back.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// '\n' is left out because Parse splits on it first; '\r' counts, so a stray carriage return is
// trimmed away.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimBytes(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::u16string_view Trim(std::u16string_view s) {
    // Only ASCII blanks are trimmed; a non-ASCII space such as U+00A0 stays part of a name or
    // value.
    auto blank = [](char16_t c) { return c < 0x80 && IsBlank(static_cast<char>(c)); };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// ASCII and Latin-1 letters; the names this program stores never need more.
char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 32;
    // Latin-1 capitals 0xC0 to 0xDE lie 32 below their small letters, e.g. 0xC9 becomes 0xE9; 0xD7
    // is skipped because it is not a letter.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

std::u16string Unquote(std::u16string_view value) {
    // Strips one pair of matching outer quotes of either kind: "\"x\"" gives x, while a lone quote
    // or "'x\"" is left as it is.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::u16string(value);
}

bool HoldsAny(std::u16string_view text, std::u16string_view chars) {
    return text.find_first_of(chars) != std::u16string_view::npos;
}

}  // namespace

// Compares per UTF-16 unit after trimming, so " Key " equals "key", but names of different trimmed
// length never match.
bool ProfileNamesEqual(std::u16string_view a, std::u16string_view b) {
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

IniDocument::Line IniDocument::ClassifyLine(std::string text, std::string ending) {
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    // Only the classification uses the trimmed bytes; text keeps the original, so Serialize
    // reproduces the line unchanged.
    std::string_view body = TrimBytes(line.text);
    if (body.empty()) {
        line.kind = Kind::Blank;
    } else if (body.front() == ';') {
        line.kind = Kind::Comment;
    } else if (body.front() == '[') {
        // A header without ']' names everything after '[', as the old reader took it.
        body.remove_prefix(1);
        // Without ']' close is npos and substr takes the rest; anything after the first ']' is
        // ignored.
        auto close = body.find(']');
        line.kind = Kind::Header;
        line.name = std::u16string(Trim(Utf8ToUtf16(body.substr(0, close))));
    } else if (auto eq = body.find('='); eq != std::string_view::npos) {
        line.kind = Kind::Entry;
        // The key ends at the first '=', so the value may hold '=': "a = b=c" gives key a and
        // value b=c.
        line.name = std::u16string(Trim(Utf8ToUtf16(body.substr(0, eq))));
        line.value = std::u16string(Trim(Utf8ToUtf16(body.substr(eq + 1))));
    }
    return line;
}

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    if (bytes.substr(0, kBom.size()) == kBom) {
        doc.bom_ = true;
        bytes.remove_prefix(kBom.size());
    }
    bool newline_known = false;
    while (!bytes.empty()) {
        // Only "\r\n" and "\n" end a line; a lone '\r' stays in the text.
        auto nl = bytes.find('\n');
        std::string_view text = bytes.substr(0, nl);
        std::string ending;
        if (nl != std::string_view::npos) {
            ending = "\n";
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                ending = "\r\n";
            }
            bytes.remove_prefix(nl + 1);
        } else {
            // A final line without a newline keeps an empty ending, so "a\nb" serializes back
            // without a trailing newline.
            bytes = {};
        }
        // The first ending seen decides the style of added lines; a file without any line break
        // keeps "\n".
        if (!newline_known && !ending.empty()) {
            doc.newline_ = ending;  // new lines follow the file's own style
            newline_known = true;
        }
        doc.lines_.push_back(ClassifyLine(std::string(text), std::move(ending)));
    }
    return doc;
}

std::string IniDocument::Serialize() const {
    std::string out;
    if (bom_) out.append(kBom);
    for (const Line& line : lines_) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

size_t IniDocument::FindHeader(std::u16string_view section, size_t from) const {
    for (size_t i = from; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Header && ProfileNamesEqual(lines_[i].name, section)) return i;
    return std::string::npos;
}

size_t IniDocument::SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Header) ++i;
    return i;
}

std::optional<std::u16string> IniDocument::Find(std::u16string_view section,
                                                 std::u16string_view key) const {
    size_t header = FindHeader(section);
    if (header == std::string::npos) return std::nullopt;
    // Only the first matching section is searched; a key found only in a later duplicate of that
    // section is missed.
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
        if (lines_[i].kind == Kind::Entry && ProfileNamesEqual(lines_[i].name, key))
            return Unquote(lines_[i].value);
    return std::nullopt;
}

std::vector<std::u16string> IniDocument::Section(std::u16string_view section) const {
    std::vector<std::u16string> entries;
    size_t header = FindHeader(section);
    if (header == std::string::npos) return entries;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
        if (lines_[i].kind == Kind::Entry) entries.push_back(lines_[i].name + u"=" + lines_[i].value);
    return entries;
}

void IniDocument::EnsureLastLineEnded() {
    // Called before anything is appended, so a last line without an ending does not run into the
    // new line.
    if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = newline_;
}

bool IniDocument::Set(std::u16string_view section, std::u16string_view key,
                      std::u16string_view value) {
    const std::string value_bytes = Utf16ToUtf8(value);
    size_t header = FindHeader(section);
    // A missing section is appended at the end as a header and one entry, both ended with the
    // file's newline style.
    if (header == std::string::npos) {
        EnsureLastLineEnded();
        lines_.push_back(ClassifyLine("[" + Utf16ToUtf8(Trim(section)) + "]", newline_));
        lines_.push_back(ClassifyLine(Utf16ToUtf8(Trim(key)) + "=" + value_bytes, newline_));
        return true;
    }
    size_t end = SectionEnd(header);
    size_t last_content = header;
    for (size_t i = header + 1; i < end; ++i) {
        Line& line = lines_[i];
        if (line.kind == Kind::Entry && ProfileNamesEqual(line.name, key)) {
            // Keep the key as it was spelled; only what follows '=' changes.
            std::string text = line.text.substr(0, line.text.find('=') + 1) + value_bytes;
            // Only identical bytes count as no change; "Name = x" set to x becomes "Name =x" and
            // reports a change.
            if (text == line.text) return false;
            line = ClassifyLine(std::move(text), line.ending);
            return true;
        }
        // Comments and Other lines count as content; only blank lines may trail after the new key.
        if (line.kind != Kind::Blank) last_content = i;
    }
    // A new key goes after the section's last line of content, before blank lines that
    // separate it from the next section.
    if (last_content + 1 == lines_.size()) EnsureLastLineEnded();
    // With a header at 0, entries at 1 and 2, a blank line at 3 and the next header at 4, the key
    // goes in at 3.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last_content + 1),
                  ClassifyLine(Utf16ToUtf8(Trim(key)) + "=" + value_bytes, newline_));
    return true;
}

// Removes every matching key, but only within the first section of that name.
bool IniDocument::RemoveKey(std::u16string_view section, std::u16string_view key) {
    size_t header = FindHeader(section);
    if (header == std::string::npos) return false;
    bool changed = false;
    for (size_t i = header + 1, end = SectionEnd(header); i < end;) {
        if (lines_[i].kind == Kind::Entry && ProfileNamesEqual(lines_[i].name, key)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            // end shrinks with each erase and i stays put, so the line that moved into place i is
            // checked next.
            --end;
            changed = true;
        } else {
            ++i;
        }
    }
    return changed;
}

bool IniDocument::Apply(std::u16string_view section, const std::optional<std::u16string_view>& key,
                        const std::optional<std::u16string_view>& value) {
    // A missing key means the whole section goes, whatever value holds.
    if (!key) return RemoveSection(section);
    if (!value) return RemoveKey(section, *key);
    return Set(section, *key, *value);
}

bool IniDocument::RemoveSection(std::u16string_view section) {
    // Every section of that name goes: otherwise a duplicate further down would surface
    // in place of the one deleted.
    bool changed = false;
    // After an erase the search restarts at the same index, which now holds the line after the
    // removed section, so no duplicate section is skipped.
    for (size_t header = FindHeader(section); header != std::string::npos;
         header = FindHeader(section, header)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
        changed = true;
    }
    return changed;
}

std::string IniDocument::ValidateWrite(std::u16string_view section,
                                       const std::optional<std::u16string_view>& key,
                                       const std::optional<std::u16string_view>& value) {
    // The explicit length keeps NUL in the set; built from the literal alone, the view would end
    // at the NUL.
    static constexpr std::u16string_view kBreaks(u"\r\n\0", 3);
    if (Trim(section).empty()) return "empty section name";
    // A ']' would end the header early when it is parsed again.
    if (HoldsAny(section, kBreaks) || HoldsAny(section, u"]"))
        return "section name holds a line break, NUL or ']'";
    // Removing a section checks only the section name.
    if (!key) return {};
    std::u16string_view k = Trim(*key);
    if (k.empty()) return "empty key";
    if (HoldsAny(*key, kBreaks)) return "key holds a line break or NUL";
    // A key starting with '[' or ';' would read back as a header or a comment.
    if (k.front() == u'[' || k.front() == u';') return "key starts with '[' or ';'";
    // Only line breaks and NUL are refused in a value; a nullopt value is a removal and is not
    // checked.
    if (value && HoldsAny(*value, kBreaks)) return "value holds a line break or NUL";
    return {};
}

}  // namespace parlomo
