#pragma once
// Texts the library hands out as const char * that must outlive the configuration they came
// from: a caller may still read a key while another thread runs kwo_release and kwo_init.
// One copy of each distinct text is kept for the life of the process, so the storage is
// bounded by the distinct keys the process was ever configured with, not by how often.
//
// Threads: InternText from any thread (its own lock).
#include <string>

namespace kwo_sys {

// A NUL-terminated copy of `text` that is never freed; the same pointer for equal texts.
const char* InternText(const std::string& text);

}  // namespace kwo_sys
