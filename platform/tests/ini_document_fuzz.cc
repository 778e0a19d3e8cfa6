// libFuzzer target for the settings file parser and editor. The first byte picks the
// edit; the rest is "section\nkey\nvalue\n" followed by the file's text. Checks that
// parsing never fails, that an untouched file serializes to its exact bytes, and that
// each edit reads back as it should after a second parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ini_document.h"
#include "platform/text_codec.h"

using namespace parlomo;

namespace {

std::string_view NextLine(std::string_view& data) {
    auto nl = data.find('\n');
    std::string_view line = data.substr(0, nl);
    data.remove_prefix(nl == std::string_view::npos ? data.size() : nl + 1);
    return line;
}

std::u16string Expected(std::u16string value) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; };
    while (!value.empty() && blank(value.front())) value.erase(0, 1);
    while (!value.empty() && blank(value.back())) value.pop_back();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) return 0;
    const int op = bytes[0] % 4;
    std::string_view data(reinterpret_cast<const char*>(bytes + 1), size - 1);
    const std::u16string section = Utf8ToUtf16(NextLine(data));
    const std::u16string key = Utf8ToUtf16(NextLine(data));
    const std::u16string value = Utf8ToUtf16(NextLine(data));

    IniDocument doc = IniDocument::Parse(data);
    Check(doc.Serialize() == data);
    (void)doc.Section(section);

    switch (op) {
    case 0:
        (void)doc.Find(section, key);
        break;
    case 1: {
        if (!IniDocument::ValidateWrite(section, std::u16string_view(key), std::u16string_view(value)).empty())
            break;
        doc.Set(section, key, value);
        IniDocument again = IniDocument::Parse(doc.Serialize());
        if (key.find(u'=') == std::u16string::npos) {
            auto found = again.Find(section, key);
            Check(found.has_value() && *found == Expected(value));
        }
        break;
    }
    case 2:
        if (!IniDocument::ValidateWrite(section, std::u16string_view(key), std::nullopt).empty()) break;
        doc.RemoveKey(section, key);
        Check(!IniDocument::Parse(doc.Serialize()).Find(section, key).has_value());
        break;
    case 3:
        if (!IniDocument::ValidateWrite(section, std::nullopt, std::nullopt).empty()) break;
        doc.RemoveSection(section);
        Check(IniDocument::Parse(doc.Serialize()).Section(section).empty());
        break;
    }
    return 0;
}
