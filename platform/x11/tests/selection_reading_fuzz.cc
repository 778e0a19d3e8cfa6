// libFuzzer target for what the clipboard keeper makes of another program's selection: the
// owner chooses its list of forms, each answer's type, format and size, and every piece of
// an incremental transfer, so any sequence of them must end in bounded, well-formed content.
// Input: the first byte picks options (bit 0: the owner offers the password hint; bit 1:
// it offers the text targets too), then the owner's target names separated by '\n' up to a
// NUL, then answers, each an operation byte followed by its arguments (see Answer below).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/selection_reading.h"

namespace {

using parlomo::x11::SelectionReading;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(reinterpret_cast<const char*>(data), size) {}
    bool empty() const { return data_.empty(); }
    std::uint8_t Byte() {
        if (data_.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(data_[0]);
        data_.remove_prefix(1);
        return b;
    }
    // A size that reaches past every limit now and then.
    std::uint64_t Size() {
        const std::uint8_t scale = Byte();
        const std::uint64_t value = Byte() | (std::uint64_t{Byte()} << 8);
        return scale & 0x80 ? value << (scale & 0x3F) : value;
    }
    std::string_view Bytes(std::size_t n) {
        n = std::min(n, data_.size());
        std::string_view taken = data_.substr(0, n);
        data_.remove_prefix(n);
        return taken;
    }
    std::string_view Until(char end) {
        const std::size_t at = data_.find(end);
        std::string_view taken = data_.substr(0, at);
        data_.remove_prefix(at == std::string_view::npos ? data_.size() : at + 1);
        return taken;
    }

private:
    std::string_view data_;
};

constexpr const char* kTypes[] = {"UTF8_STRING", "STRING", "INCR", "ATOM", "COMPOUND_TEXT", "image/png", ""};
constexpr int kFormats[] = {8, 16, 32, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t options = in.Byte();
    std::vector<std::string> names;
    if (options & 1) names.push_back(SelectionReading::kPasswordHint);
    if (options & 2) names.insert(names.end(), {"TARGETS", "UTF8_STRING", "STRING", "TEXT"});
    std::string_view list = in.Until('\0');
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        names.emplace_back(list.substr(0, end));
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    }

    SelectionReading reading;
    reading.Targets(names);
    // Every answer moves the reading on, so the loop ends even on inputs that repeat.
    while (!in.empty() && reading.Next()) {
        switch (in.Byte() % 6) {
            case 0: reading.Refused("refused"); break;
            case 1: {
                const char* type = kTypes[in.Byte() % std::size(kTypes)];
                const int format = kFormats[in.Byte() % std::size(kFormats)];
                const std::uint64_t announced = in.Size();
                switch (reading.Reply(type, format, announced)) {
                    case SelectionReading::Read::kWhole: reading.Value(in.Bytes(in.Byte())); break;
                    case SelectionReading::Read::kIncremental: reading.Incremental(in.Size()); break;
                    case SelectionReading::Read::kSkip: break;
                }
                break;
            }
            case 2: {
                const char* type = kTypes[in.Byte() % std::size(kTypes)];
                const int format = kFormats[in.Byte() % std::size(kFormats)];
                const std::uint64_t announced = in.Size();
                if (reading.ChunkComing(type, format, announced)) reading.Chunk(in.Bytes(in.Byte()));
                break;
            }
            case 3: reading.Chunk({}); break;
            case 4: reading.Value(in.Bytes(in.Byte())); break;
            case 5: reading.Abandon("deadline"); break;
        }
    }

    // What is kept is bounded, named once per form, never a question about the selection,
    // and nothing at all once the owner said it holds a password.
    const parlomo::ClipboardContent content = reading.Content();
    if (reading.secret() && !content.forms.empty()) __builtin_trap();
    std::set<std::string> seen;
    std::uint64_t total = 0;
    for (const auto& form : content.forms) {
        if (form.bytes.empty() || form.bytes.size() > SelectionReading::kFormLimit) __builtin_trap();
        if (!seen.insert(form.type).second) __builtin_trap();
        if (form.type == "TARGETS" || form.type == SelectionReading::kPasswordHint || form.type == "UTF8_STRING")
            __builtin_trap();
        total += form.bytes.size();
    }
    if (total > SelectionReading::kTotalLimit) __builtin_trap();
    (void)reading.Summary();
    return 0;
}
