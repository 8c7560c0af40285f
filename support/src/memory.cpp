#include "verrantel/support/memory.h"

#include <malloc.h>

namespace verrantel {

namespace {

// glibc's own starting bound for blocks mapped on their own.
constexpr int LARGE_BLOCK_BYTES = 128 * 1024;

}  // namespace

void return_large_blocks_at_once() {
    // Setting the bound switches off glibc's raising of it; the bound for
    // trimming the top of a heap stays at its starting value as well.
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK_BYTES);
}

void release_free_memory() {
    malloc_trim(0);
}

}  // namespace verrantel
