// blas_threads: OpenBLAS's thread count in this process, for the plug-in
// tests (built for them alone).
//
//   count = blas_threads()    the count, or -1 when the process's BLAS has
//                             no OpenBLAS thread controls
//   count = blas_threads(k)   sets the count to k first (nothing without
//                             the controls)
#include <dlfcn.h>

#include "mex.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray* plhs[], int nrhs,
                                                                   const mxArray* prhs[]) {
  using Get = int (*)();
  using Set = void (*)(int);
  const auto get = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  const auto set = reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  if (get == nullptr || set == nullptr) {
    plhs[0] = mxCreateDoubleScalar(-1.0);
    return;
  }
  if (nrhs > 0) set(static_cast<int>(mxGetScalar(prhs[0])));
  plhs[0] = mxCreateDoubleScalar(static_cast<double>(get()));
}
