#pragma once
// The text of one INI file, parsed into lines and edited in place: the rules of
// profile_store.h without the file. Lines that an edit does not touch keep their exact
// bytes, so a rewrite never damages what it did not mean to change.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlomo {

class IniDocument {
public:
    // Never fails: every byte sequence is some document (invalid UTF-8 in names and values
    // reads as U+FFFD; the bytes themselves are kept).
    static IniDocument Parse(std::string_view bytes);
    std::string Serialize() const;

    // The trimmed, unquoted value of the first `key` in the first `section`.
    std::optional<std::u16string> Find(std::u16string_view section, std::u16string_view key) const;
    // "key=value" for every entry of the first `section`, in file order.
    std::vector<std::u16string> Section(std::u16string_view section) const;

    // Each returns whether the document changed. Names must already be valid (see
    // ValidateWrite).
    bool Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    bool RemoveKey(std::u16string_view section, std::u16string_view key);
    bool RemoveSection(std::u16string_view section);
    // One profile write: sets `key`, removes it when `value` is std::nullopt, or removes the
    // whole section when `key` is std::nullopt.
    bool Apply(std::u16string_view section, const std::optional<std::u16string_view>& key,
               const std::optional<std::u16string_view>& value);

    // Empty when the write is acceptable, else why not.
    static std::string ValidateWrite(std::u16string_view section,
                                     const std::optional<std::u16string_view>& key,
                                     const std::optional<std::u16string_view>& value);

private:
    enum class Kind { Other, Blank, Comment, Header, Entry };
    struct Line {
        std::string text;    // bytes without the line ending
        std::string ending;  // "\n", "\r\n" or "" (last line)
        Kind kind = Kind::Other;
        std::u16string name;   // section name (Header) or key (Entry), trimmed
        std::u16string value;  // trimmed value (Entry), quotes kept
    };

    static Line ClassifyLine(std::string text, std::string ending);
    // Index of the first header named `section`, or npos.
    size_t FindHeader(std::u16string_view section, size_t from = 0) const;
    // One past the last line that belongs to the section whose header is at `header`.
    size_t SectionEnd(size_t header) const;
    void EnsureLastLineEnded();

    bool bom_ = false;
    std::string newline_ = "\n";
    std::vector<Line> lines_;
};

// Whether two section or key names are the same, as the profile functions compare them.
bool ProfileNamesEqual(std::u16string_view a, std::u16string_view b);

}  // namespace parlomo
