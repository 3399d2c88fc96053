// OpenBLAS's threads during a plug-in call. The solver's own linear algebra
// makes level-1 BLAS calls too small to gain from threads, and the sparse
// factorizations of the crash phase make level-3 calls on blocks whose
// threads cost more than they save (on the planted box LCPs of 5 000 and
// 10 000 variables a threaded OpenBLAS took as long or longer and 3 to 5
// times the processor time of one thread). A call therefore runs OpenBLAS on
// one thread.
//
// The controls are looked up in the process at run time, so the plug-ins
// load and run unchanged with any other BLAS: where they are absent (the
// reference BLAS, a vendor library) nothing is done.
#pragma once

// While it lives, OpenBLAS, when the process's BLAS is OpenBLAS, runs on one
// thread; its earlier thread count is put back when the scope ends, on
// every way out. Nothing is changed when the count is already 1.
class Gateway_SingleThreadScope {
 public:
  Gateway_SingleThreadScope();
  ~Gateway_SingleThreadScope();
  Gateway_SingleThreadScope(const Gateway_SingleThreadScope&) = delete;
  Gateway_SingleThreadScope& operator=(const Gateway_SingleThreadScope&) = delete;

 private:
  int saved_;  // the thread count to put back, or 0 when nothing was changed
};
