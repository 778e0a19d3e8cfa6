#pragma once
// Other programs on the selections, for the suites that keep the user's clipboard: xclip
// holding one form of content, and xclip reading one form back.
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace parlomo::x11::testing {

// The bytes of a small real PNG picture.
std::string PngBytes();

// What `selection` ("clipboard", "primary") offers in form `type` ("UTF8_STRING",
// "image/png", "TARGETS"), read by xclip; "(not offered)" when xclip fails.
std::string ReadForm(const char* selection, const std::string& type);

// xclip holding `bytes` as form `type` on `selection`, in the foreground (so that a test
// can stop it), until something else is put there or the object goes.
class ForeignOwner {
public:
    ForeignOwner(const char* selection, const std::string& type, const std::string& bytes);
    // Whether xclip served the bytes once, i.e. it owns the selection, and this program's
    // event loop has heard of it.
    bool owns() const { return owns_; }
    pid_t pid() const { return process_->pid(); }

private:
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    bool owns_ = false;
};

// hostile_selection_owner (beside this test program) holding the CLIPBOARD in `mode`, with
// this program's event loop aware of it (see ForeignOwner), until the object goes.
class HostileOwner {
public:
    explicit HostileOwner(const std::string& mode);
    bool owns() const { return owns_; }

private:
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    bool owns_ = false;
};

}  // namespace parlomo::x11::testing
