// OpenBLAS's thread count held at one for the length of a call.
#include "gateway/common/GatewayThreads.hpp"

#include <dlfcn.h>

namespace {

// OpenBLAS's thread controls: openblas_get_num_threads() and
// openblas_set_num_threads(count).
using GetThreads = int (*)();
using SetThreads = void (*)(int);

struct ThreadControls {
  GetThreads get = nullptr;
  SetThreads set = nullptr;
};

// Both controls from whatever BLAS the process has loaded, or neither. The
// BLAS is loaded with the host (or with the plug-in) before any call and
// stays for the life of the process, so one look-up serves every call.
ThreadControls FindControls() {
  void* get = dlsym(RTLD_DEFAULT, "openblas_get_num_threads");
  void* set = dlsym(RTLD_DEFAULT, "openblas_set_num_threads");
  ThreadControls controls;
  if (get == nullptr || set == nullptr) return controls;
  controls.get = reinterpret_cast<GetThreads>(get);
  controls.set = reinterpret_cast<SetThreads>(set);
  return controls;
}

const ThreadControls& Controls() {
  static const ThreadControls controls = FindControls();
  return controls;
}

}  // namespace

Gateway_SingleThreadScope::Gateway_SingleThreadScope() : saved_(0) {
  const ThreadControls& controls = Controls();
  if (controls.get == nullptr) return;
  const int count = controls.get();
  if (count <= 1) return;
  controls.set(1);
  saved_ = count;
}

Gateway_SingleThreadScope::~Gateway_SingleThreadScope() {
  if (saved_ > 1) Controls().set(saved_);
}
