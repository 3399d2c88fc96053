// The library's memory while a plug-in call runs.
//
// A small solve makes a few hundred allocations, and the host's allocator
// (mxMalloc) keeps a record of every block it hands out: it cost more than
// the rest of the solve. The plug-ins therefore give the library memory of
// their own, from two sources:
//   - a region kept from one call to the next, handed out in order (the
//     small blocks of a call, while the region has room); a block given
//     back is reused only when it was the last one handed out;
//   - the C allocator for the rest, each block on a list of the blocks the
//     call holds.
// Gateway_ReleaseCallMemory gives back everything a call still holds and
// makes the whole region free again. The entry point calls it when a call
// begins and when it ends, on every way out: the memory is the plug-in's own,
// so what an abandoned call left behind is released by the next one, not
// merely forgotten.
#pragma once

#include <cstddef>

// Memory_Interface allocate / allocate_factors: a block of size bytes
// (aligned for any type), or nullptr when none can be had.
void* Gateway_Allocate(void* context, std::size_t size);

// Memory_Interface free / free_factors: gives back a block of
// Gateway_Allocate; nullptr is ignored.
void Gateway_Free(void* context, void* block);

// Makes the gateway's memory record current (Memory_SetInterface).
void Gateway_SetMemoryInterface();

// Gives back every block the calls still hold and frees the whole region.
// Nothing may point into them afterwards.
void Gateway_ReleaseCallMemory();
