#pragma once
// Allocation failure on demand, for the paths that handle memory running out. The test
// program links failing_allocation.cc, whose operator new (std::nothrow) stands in for the
// standard one in every library the program loads.
#include <cstddef>

namespace asrtest {

// Makes the calling thread's next nothrow allocation of exactly `size` bytes return null.
// Other threads and other sizes allocate as usual.
void FailNextNothrowAllocation(std::size_t size);
// True once the failure asked for on this thread has happened (and clears the note).
bool NothrowAllocationFailed();

}  // namespace asrtest
