// CrashMemory: SuiteSparse's large blocks kept for reuse while the crash
// phase runs.
//
// Each UMFPACK factorization allocates its numeric memory and workspaces
// afresh and frees them at the end (CHOLMOD likewise for its factors). Blocks
// that large come from the system as fresh pages and go back to it when
// freed, so every factorization paid again for the kernel's page faults and
// zeroing: on the interior phase's saddle-point systems that was over half
// of the factorization's time. Between CrashMemory_Enter and
// CrashMemory_Leave, SuiteSparse's allocator functions are routed through
// this module: a freed block of at least kCrashMemoryLarge bytes is kept
// instead of going back, and a later request it can hold takes it again
// (the smallest that holds it), its pages already in place; a realloc
// within a block's size leaves it where it is.
//
// Every block is an ordinary block of the allocator that was installed at
// Enter; the module only delays freeing some of them. So a block made
// inside may be freed after Leave, a block made before may be freed inside,
// and a thread that calls SuiteSparse at the same time is served correctly.
// Leave (at the outermost level: the calls nest) frees the kept blocks and
// puts the allocator functions back. The kept blocks are bounded: a request
// that none of them can hold frees the kept blocks smaller than it (sizes
// tend to grow, never to return), and at most kCrashMemoryBlocks are kept.
#pragma once

#include <cstddef>

// Smallest block kept for reuse (bytes): smaller ones come from the
// allocator's own pools, which reuse them anyway.
constexpr std::size_t kCrashMemoryLarge = std::size_t{1} << 16;
// Most blocks kept at once.
constexpr int kCrashMemoryBlocks = 16;

// Routes SuiteSparse's allocations through the module (the first of nested
// calls installs it).
void CrashMemory_Enter();

// Ends the matching Enter: the last one frees the kept blocks and puts
// SuiteSparse's allocator functions back as they were.
void CrashMemory_Leave();

// Bytes of the blocks kept for reuse now (for tests).
std::size_t CrashMemory_KeptBytes();

// Process-state reset: after an abandoned call, puts SuiteSparse's
// allocator functions back and drops the module's records without touching
// the blocks (the host may have released them).
void CrashMemory_ForgetState();
bool CrashMemory_StateAtRest();
