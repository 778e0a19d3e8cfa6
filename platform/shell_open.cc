/*
 * Lets UTF-16 callers open targets: it converts the target and each argument to narrow text, then
 * calls the narrow Open.
 */
#include "platform/shell_open.h"

#include "platform/text_codec.h"

namespace parlomo {

SysStatus ShellOpen::Open(std::u16string_view target, const std::vector<std::u16string>& args) {
    std::vector<std::string> narrow_args;
    narrow_args.reserve(args.size());
    for (const auto& a : args) narrow_args.push_back(Utf16ToNarrow(a));
    return Open(Utf16ToNarrow(target), narrow_args);
}

}  // namespace parlomo
