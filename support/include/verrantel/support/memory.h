// How freed memory goes back to the system.
//
// A clipboard text can be hundreds of megabytes, and the capture makes a few
// temporary copies of it. glibc's allocator hands such large blocks back to
// the system when they are freed, but only above a bound that it raises to
// the size of each large block freed (up to 32 MiB); below it, freed blocks
// stay in its heaps. A program that lives all day in the tray keeps that
// memory for good after one large copy.
#pragma once

namespace verrantel {

// Fixes the bound at glibc's starting value (128 KiB): every block from that
// size on is mapped on its own and returned to the system as soon as it is
// freed. Called once at start, before other threads run.
void return_large_blocks_at_once();

// Returns the free pages inside the allocator's heaps to the system (after
// the history was cleared, say).
void release_free_memory();

}  // namespace verrantel
