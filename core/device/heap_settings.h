#pragma once
// How the program's heap keeps what it frees. A long-running program builds and frees the same large things
// again and again (every e-invoice is parsed, canonicalised and signed in memory; a worklist of twenty
// thousand rows is read anew on every refresh): left to itself glibc hands the freed pages back after each
// one and faults them in again on the next, which on a virtual machine costs more than the work itself.

#include <malloc.h>

namespace tesvar {

// Keeps up to 64 MB of freed heap at the top instead of returning it, and takes blocks under 16 MB from the
// heap rather than from maps of their own. Called once, first thing in the program's main (and by the
// benchmarks that measure the program's own work).
inline void keepFreedHeapPages() {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
}

}  // namespace tesvar
