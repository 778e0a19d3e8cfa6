#pragma once
#include "platform/shell_open.h"

namespace parlomo {

class PosixShellOpen : public ShellOpen {
public:
    // `opener` opens what is not a program: "xdg-open" on a desktop; tests give their own.
    explicit PosixShellOpen(std::string opener = "xdg-open");
    using ShellOpen::Open;
    SysStatus Open(const std::string& target, const std::vector<std::string>& args = {}) override;

private:
    // Hands `target` to the opener as its one argument.
    SysStatus OpenWithOpener(const std::string& target);

    std::string opener_;
};

}  // namespace parlomo
