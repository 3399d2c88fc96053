// The library's memory while a plug-in call runs: a region handed out in
// order, and the C allocator with a list of the blocks a call holds.
#include "gateway/common/GatewayMemory.hpp"

#include <cstdint>
#include <cstdlib>

#include "core/Memory.hpp"

namespace {

// Every block starts on this boundary (what malloc guarantees).
constexpr std::size_t kAlign = alignof(std::max_align_t);

// The region: room enough for every block of a small solve (a 10-variable
// LCP holds at most 36 KB of blocks at a time, a 5-variable MCP 21 KB).
// Blocks larger than kRegionBlock go to the C allocator, so that one large
// block does not take the room of many small ones.
constexpr std::size_t kRegionBytes = std::size_t{256} << 10;
constexpr std::size_t kRegionBlock = std::size_t{16} << 10;

// The region lies in the plug-in's own static storage: the system commits
// its pages as they are first used, and it goes with the plug-in.
struct Region {
  alignas(kAlign) unsigned char bytes[kRegionBytes];
  std::size_t top;   // bytes handed out
  std::size_t last;  // offset of the block handed out last (top when none)
  std::size_t blocks;
};

// A block of the C allocator: the links of the list of held blocks, then the
// caller's bytes.
struct alignas(kAlign) Header {
  Header* previous;
  Header* next;
};

Region region;
Header held = {&held, &held};  // the list of held blocks, circular

std::size_t Rounded(std::size_t size) { return (size + kAlign - 1) / kAlign * kAlign; }

bool InRegion(const void* block) {
  const auto* p = static_cast<const unsigned char*>(block);
  return p >= region.bytes && p < region.bytes + kRegionBytes;
}

void* FromRegion(std::size_t size) {
  if (size > kRegionBlock) return nullptr;
  const std::size_t rounded = Rounded(size);
  if (rounded > kRegionBytes - region.top) return nullptr;
  region.last = region.top;
  region.top += rounded;
  ++region.blocks;
  return region.bytes + region.last;
}

void* FromAllocator(std::size_t size) {
  if (size > SIZE_MAX - sizeof(Header)) return nullptr;
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (header == nullptr) return nullptr;
  header->previous = &held;
  header->next = held.next;
  held.next->previous = header;
  held.next = header;
  return header + 1;
}

void ToAllocator(void* block) {
  Header* header = static_cast<Header*>(block) - 1;
  header->previous->next = header->next;
  header->next->previous = header->previous;
  std::free(header);
}

Memory_Interface memory_record = {nullptr, Gateway_Allocate, Gateway_Allocate, Gateway_Free,
                                  Gateway_Free};

}  // namespace

void* Gateway_Allocate(void*, std::size_t size) {
  void* block = FromRegion(size);
  return block != nullptr ? block : FromAllocator(size);
}

void Gateway_Free(void*, void* block) {
  if (block == nullptr) return;
  if (!InRegion(block)) {
    ToAllocator(block);
    return;
  }
  --region.blocks;
  // The last block handed out is taken back; any other waits until no
  // block of the region is held.
  if (static_cast<unsigned char*>(block) == region.bytes + region.last) {
    region.top = region.last;
  }
  if (region.blocks == 0) region.top = 0;
  if (region.last >= region.top) region.last = region.top;
}

void Gateway_SetMemoryInterface() { Memory_SetInterface(&memory_record); }

void Gateway_ReleaseCallMemory() {
  while (held.next != &held) ToAllocator(held.next + 1);
  region.top = 0;
  region.last = 0;
  region.blocks = 0;
}
