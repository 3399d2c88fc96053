// Helpers shared by the library tests: captured output, the counting
// allocator, the library fixture, dense copies of sparse matrices.
#include "support/TestSupport.hpp"

#include <cstdlib>

#include "core/DenseVector.hpp"
#include "core/IDenseVector.hpp"
#include "core/Options.hpp"
#include "solver/ProcessState.hpp"
#include "solver/SarnOptions.hpp"

// Installs the capture as the output interface; record_ carries this as its context, so Print and
// Flush reach this object until the destructor resets the output.
OutputCapture::OutputCapture() {
  record_ = {this, &OutputCapture::Print, &OutputCapture::Flush};
  Output_SetInterface(&record_);
}

OutputCapture::~OutputCapture() { Output_Reset(); }

void OutputCapture::Clear() {
  for (auto& s : streams_) s.clear();
}

// mode is a bit mask over the three streams: mode 5 (bits 0 and 2) appends text to streams 0 and
// 2. Null text is ignored.
void OutputCapture::Print(void* context, int mode, const char* text) {
  auto* self = static_cast<OutputCapture*>(context);
  if (text == nullptr) return;
  for (int k = 0; k < 3; ++k) {
    if (mode & (1 << k)) self->streams_[k] += text;
  }
}

void OutputCapture::Flush(void* context, int) { ++static_cast<OutputCapture*>(context)->flushes_; }

CountingAllocator::CountingAllocator() {
  record_ = {this, &CountingAllocator::Allocate, &CountingAllocator::Allocate,
             &CountingAllocator::Free, &CountingAllocator::Free};
  Memory_SetInterface(&record_);
}

CountingAllocator::~CountingAllocator() { Memory_Reset(); }

// allowed is the number of grants left: 0 refuses, a positive count drops by one per grant, and a
// negative one (-1) grants without limit. A size above refuse_above is always refused. requests
// and largest count refused calls too.
void* CountingAllocator::Allocate(void* context, std::size_t size) {
  auto* self = static_cast<CountingAllocator*>(context);
  self->requests += 1;
  if (size > self->largest) self->largest = size;
  if (self->allowed == 0 || size > self->refuse_above) return nullptr;
  if (self->allowed > 0) self->allowed -= 1;
  void* block = std::malloc(size);
  if (block != nullptr) self->blocks.insert(block);
  return block;
}

// Every live block sits in blocks, so an empty set after a run means nothing leaked.
void CountingAllocator::Free(void* context, void* block) {
  static_cast<CountingAllocator*>(context)->blocks.erase(block);
  std::free(block);
}

// The first run counts the build's allocations: five take allowed to 999995, so count is 5. Runs
// then grant 0 to 4, so each allocation fails once and must raise "allocation failed". Cleanup
// runs with no limit, and the sweep stops at the first leak.
void SweepAllocationFailures(const std::function<void()>& build) {
  constexpr int kPlenty = 1000000;
  CountingAllocator counter;
  counter.allowed = kPlenty;
  build();
  ASSERT_TRUE(counter.blocks.empty()) << "build itself leaves blocks behind";
  const int count = kPlenty - counter.allowed;
  ASSERT_GT(count, 3);
  for (int allowed = 0; allowed < count; ++allowed) {
    SCOPED_TRACE(allowed);
    counter.allowed = allowed;
    EXPECT_SOLVER_ERROR(build(), "allocation failed");
    counter.allowed = -1;
    EXPECT_TRUE(counter.blocks.empty()) << counter.blocks.size() << " blocks left";
    if (!counter.blocks.empty()) return;
  }
}

// Errors must throw before anything else is created, so that a failing step here raises an
// exception.
void LibraryTest::SetUp() {
  Error_SetInterface(Error_ThrowingInterface());
  output_ = new OutputCapture();
  options_ = Sarn_CreateOptions();
  Sarn_AddOptions(options_);
  Options_Default(options_);
  output_->Clear();
}

void LibraryTest::TearDown() {
  Options_Destroy(options_);
  options_ = nullptr;
  delete output_;
  output_ = nullptr;
  ProcessState_Forget();
  Error_Reset();
}

// Column starts and row indices are 1-based. Repeated (i, j) entries are summed into the row-major
// result.
std::vector<double> DenseOf(const SparseMatrix* A) {
  const int rows = SparseMatrix_Rows(A), cols = SparseMatrix_Cols(A);
  std::vector<double> dense(static_cast<size_t>(rows) * cols, 0.0);
  for (int j = 1; j <= cols; ++j) {
    const int first = IDenseVector_Value(SparseMatrix_ColStart(A), j);
    const int length = IDenseVector_Value(SparseMatrix_ColLen(A), j);
    for (int p = first; p < first + length; ++p) {
      const int i = IDenseVector_Value(SparseMatrix_RowIndex(A), p);
      const double value = DenseVector_Value(SparseMatrix_Values(A), p);
      dense[static_cast<size_t>(i - 1) * cols + (j - 1)] += value;
    }
  }
  return dense;
}
