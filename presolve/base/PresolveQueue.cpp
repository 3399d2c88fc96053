// The presolve's row queue over Workspace integer vectors 1 and 2.
#include "presolve/base/PresolveQueue.hpp"

#include "core/Error.hpp"
#include "core/IDenseVector.hpp"
#include "core/Workspace.hpp"

namespace {

// Number of indices the queue was last reset for; it is both the ring's capacity and the upper
// bound of a valid index.
std::int32_t queue_size = 0;  // n of the last reset
// 1-based slot of the next index Take returns; starting at 1 lets AtRest hold at load.
std::int32_t queue_head = 1;
std::int32_t queue_count = 0;

std::int32_t* Slots() { return IDenseVector_Array(Workspace_IVector(1)); }
std::int32_t* Flags() { return IDenseVector_Array(Workspace_IVector(2)); }

void CheckIndex(std::int32_t i) {
  if (i < 1 || i > queue_size)
    Error_Report("PresolveQueue", __LINE__, "Append", "index out of range");
}

}  // namespace

void PresolveQueue_Reset(std::int32_t n) {
  queue_size = n;
  queue_head = 1;
  queue_count = 0;
  IDenseVector_FillZero(Workspace_IVector(1), n);
  IDenseVector_FillZero(Workspace_IVector(2), n);
}

void PresolveQueue_Append(std::int32_t i) {
  CheckIndex(i);
  std::int32_t* flags = Flags();
  // An index already queued returns here, so count never exceeds queue_size and a single
  // subtraction below is enough to wrap the slot.
  if (flags[i - 1] != 0) return;
  std::int32_t slot = queue_head + queue_count;
  // With n = 4, head 3 and count 2 the slot is 5, which wraps to slot 1.
  if (slot > queue_size) slot -= queue_size;
  Slots()[slot - 1] = i;
  flags[i - 1] = 1;
  queue_count += 1;
}

std::int32_t PresolveQueue_Take() {
  // 0 can never be a valid 1-based index, so it marks the empty queue.
  if (queue_count <= 0) return 0;
  std::int32_t i = Slots()[queue_head - 1];
  Flags()[i - 1] = 0;
  queue_head += 1;
  if (queue_head > queue_size) queue_head = 1;
  queue_count -= 1;
  return i;
}

int PresolveQueue_Queued(std::int32_t i) {
  // An index out of range reads as not queued instead of reporting an error.
  if (i < 1 || i > queue_size) return 0;
  return Flags()[i - 1];
}

std::int32_t PresolveQueue_Head() { return queue_head; }
std::int32_t PresolveQueue_Count() { return queue_count; }

bool PresolveQueue_AtRest() { return queue_size == 0 && queue_head == 1 && queue_count == 0; }

void PresolveQueue_Forget() {
  queue_size = 0;
  queue_head = 1;
  queue_count = 0;
}
