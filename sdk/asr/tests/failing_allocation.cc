#include "sdk/asr/tests/failing_allocation.h"

#include <new>

namespace {

// Per thread, so that allocations on other threads (log writers, sanitizer runtimes) never
// take the failure meant for the code under test.
thread_local std::size_t t_fail_size = 0;
thread_local bool t_failed = false;

}  // namespace

namespace asrtest {

void FailNextNothrowAllocation(std::size_t size) {
    t_fail_size = size;
    t_failed = false;
}

bool NothrowAllocationFailed() {
    bool failed = t_failed;
    t_failed = false;
    return failed;
}

}  // namespace asrtest

// Forwards to the throwing form, as the standard library's own does, so that the memory
// comes from the same allocator (a sanitizer's, too) and ordinary delete frees it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (t_fail_size != 0 && size == t_fail_size) {
        t_fail_size = 0;
        t_failed = true;
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
