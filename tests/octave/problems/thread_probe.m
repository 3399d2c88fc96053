function [f, J, domerr] = thread_probe(x, flag)
  % shifted_identity that appends OpenBLAS's thread count at each call
  % (blas_threads, -1 without OpenBLAS) to the global THREADS_SEEN.
  global THREADS_SEEN
  THREADS_SEEN(end + 1) = blas_threads();
  [f, J, domerr] = shifted_identity(x, flag);
end
