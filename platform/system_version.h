#pragma once
// What operating system the program runs on, as the start-up log reports it.
#include <string>

namespace parlomo {

struct SystemVersion {
    std::string name;     // "Linux"; empty when it cannot be read
    long major = 0;       // the kernel release's first two numbers ("6.1.0-13-amd64": 6, 1)
    long minor = 0;
    bool wide = false;    // a 64-bit system (the processor and this build both count)
};

// Reads it afresh; fields it cannot read stay at their defaults (the cause is logged).
SystemVersion QuerySystemVersion();

}  // namespace parlomo
