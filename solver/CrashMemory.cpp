// CrashMemory: SuiteSparse's large blocks kept for reuse while the crash
// phase runs.
#include "solver/CrashMemory.hpp"

#include <SuiteSparse_config.h>

#include <cstring>
#include <mutex>

namespace {

using MallocFunction = void* (*)(std::size_t);
using CallocFunction = void* (*)(std::size_t, std::size_t);
using ReallocFunction = void* (*)(void*, std::size_t);
using FreeFunction = void (*)(void*);

// SuiteSparse's allocator functions (the global record before version 7,
// accessors since).
struct Allocator {
  MallocFunction malloc_function;
  CallocFunction calloc_function;
  ReallocFunction realloc_function;
  FreeFunction free_function;
};

Allocator Installed() {
#if SUITESPARSE_MAIN_VERSION >= 7
  return {SuiteSparse_config_malloc_func_get(), SuiteSparse_config_calloc_func_get(),
          SuiteSparse_config_realloc_func_get(), SuiteSparse_config_free_func_get()};
#else
  return {SuiteSparse_config.malloc_func, SuiteSparse_config.calloc_func,
          SuiteSparse_config.realloc_func, SuiteSparse_config.free_func};
#endif
}

void Install(const Allocator& a) {
#if SUITESPARSE_MAIN_VERSION >= 7
  SuiteSparse_config_malloc_func_set(a.malloc_function);
  SuiteSparse_config_calloc_func_set(a.calloc_function);
  SuiteSparse_config_realloc_func_set(a.realloc_function);
  SuiteSparse_config_free_func_set(a.free_function);
#else
  SuiteSparse_config.malloc_func = a.malloc_function;
  SuiteSparse_config.calloc_func = a.calloc_function;
  SuiteSparse_config.realloc_func = a.realloc_function;
  SuiteSparse_config.free_func = a.free_function;
#endif
}

// A large block and the bytes it holds.
struct Block {
  void* pointer;
  std::size_t bytes;
};

// Large blocks handed out and not yet freed, whose size a later free or
// realloc needs. A block that finds the table full is not recorded: it is
// freed as usual when it comes back.
constexpr int kLiveBlocks = 256;

struct Blocks {
  Block block[kLiveBlocks];
  int count;

  int Find(const void* p) const {
    for (int k = 0; k < count; ++k)
      if (block[k].pointer == p) return k;
    return -1;
  }
  bool Add(void* p, std::size_t bytes, int limit) {
    if (count >= limit) return false;
    block[count++] = {p, bytes};
    return true;
  }
  Block Take(int k) {
    const Block b = block[k];
    block[k] = block[--count];
    return b;
  }
};

struct State {
  int depth;        // nesting of Enter
  Allocator saved;  // the functions installed at the outermost Enter
  Blocks live;      // large blocks handed out
  Blocks kept;      // large blocks freed and kept for reuse
};

State state = {};
std::mutex guard;

// The smallest kept block that holds bytes; -1 when none does. A block
// larger than the request is no waste: UMFPACK asks for a small block and
// then grows it in steps (by realloc) to about the size it had before.
int Fitting(std::size_t bytes) {
  int best = -1;
  for (int k = 0; k < state.kept.count; ++k) {
    const std::size_t held = state.kept.block[k].bytes;
    if (held >= bytes && (best < 0 || held < state.kept.block[best].bytes)) best = k;
  }
  return best;
}

// Frees the kept blocks smaller than bytes: they cannot serve this request,
// and the requests of a factorization do not shrink back to them.
void DropSmaller(std::size_t bytes) {
  for (int k = state.kept.count - 1; k >= 0; --k)
    if (state.kept.block[k].bytes < bytes) state.saved.free_function(state.kept.Take(k).pointer);
}

// A kept block for a large request, or nullptr.
void* Reuse(std::size_t bytes) {
  const int k = Fitting(bytes);
  if (k < 0) {
    DropSmaller(bytes);
    return nullptr;
  }
  const Block b = state.kept.Take(k);
  state.live.Add(b.pointer, b.bytes, kLiveBlocks);
  return b.pointer;
}

void Record(void* p, std::size_t bytes) {
  if (p != nullptr && bytes >= kCrashMemoryLarge) state.live.Add(p, bytes, kLiveBlocks);
}

void* KeptMalloc(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(guard);
  if (bytes >= kCrashMemoryLarge) {
    if (void* p = Reuse(bytes)) return p;
  }
  void* p = state.saved.malloc_function(bytes);
  Record(p, bytes);
  return p;
}

void* KeptCalloc(std::size_t count, std::size_t size) {
  std::lock_guard<std::mutex> lock(guard);
  const bool fits = size == 0 || count <= static_cast<std::size_t>(-1) / size;
  const std::size_t bytes = fits ? count * size : 0;
  if (fits && bytes >= kCrashMemoryLarge) {
    if (void* p = Reuse(bytes)) return std::memset(p, 0, bytes);
  }
  void* p = state.saved.calloc_function(count, size);
  if (fits) Record(p, bytes);
  return p;
}

void* KeptRealloc(void* p, std::size_t bytes) {
  std::lock_guard<std::mutex> lock(guard);
  const int k = p == nullptr ? -1 : state.live.Find(p);
  // A block that already holds the new size stays where it is (a shrink
  // keeps the pages for a later request).
  if (k >= 0 && state.live.block[k].bytes >= bytes) return p;
  void* q = state.saved.realloc_function(p, bytes);
  if (q == nullptr) return nullptr;  // p is unchanged, and so is its record
  if (k >= 0) state.live.Take(k);
  Record(q, bytes);
  return q;
}

void KeptFree(void* p) {
  if (p == nullptr) return;
  std::lock_guard<std::mutex> lock(guard);
  const int k = state.live.Find(p);
  if (k >= 0) {
    const Block b = state.live.Take(k);
    if (state.kept.Add(b.pointer, b.bytes, kCrashMemoryBlocks)) return;
  }
  state.saved.free_function(p);
}

}  // namespace

void CrashMemory_Enter() {
  std::lock_guard<std::mutex> lock(guard);
  if (state.depth++ > 0) return;
  state.saved = Installed();
  Install({KeptMalloc, KeptCalloc, KeptRealloc, KeptFree});
}

void CrashMemory_Leave() {
  std::lock_guard<std::mutex> lock(guard);
  if (state.depth == 0 || --state.depth > 0) return;
  Install(state.saved);
  while (state.kept.count > 0) state.saved.free_function(state.kept.Take(0).pointer);
  // The blocks still out are ordinary blocks of the allocator put back.
  state.live.count = 0;
}

std::size_t CrashMemory_KeptBytes() {
  std::lock_guard<std::mutex> lock(guard);
  std::size_t bytes = 0;
  for (int k = 0; k < state.kept.count; ++k) bytes += state.kept.block[k].bytes;
  return bytes;
}

void CrashMemory_ForgetState() {
  std::lock_guard<std::mutex> lock(guard);
  if (state.depth > 0) Install(state.saved);
  state = State{};
}

bool CrashMemory_StateAtRest() {
  std::lock_guard<std::mutex> lock(guard);
  return state.depth == 0 && state.live.count == 0 && state.kept.count == 0;
}
