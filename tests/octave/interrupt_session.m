function interrupt_session(step, round)
  % The Octave side of the interrupt test (run_interrupt_test.sh), one step
  % per command of the session; the test sends SIGINT while a step runs.
  %   'library', k  a large LCP through lcpgate; "waiting<k>.flag" tells the
  %                 test that the solve starts. Round 1 must end with status
  %                 0 (user interrupt), round 2, at interrupt_limit 1, with
  %                 the error "User termination.". The session then solves.
  %   'dense'       a 2 000-variable LCP through lcpgate on the dense
  %                 factorization (a solve of minutes); "dense.flag" tells
  %                 the test that the solve starts, "dense_done.flag" that
  %                 the call came back, which must be within a second of
  %                 the interrupt, with status 0 (user interrupt).
  %   'runaway'     mcpgate with a user function that never returns; the
  %                 host's interrupt ends the call (nothing after it runs).
  %   'after'       announces itself in "after.flag", then solves.
  %   'idle'        a wait that only Octave's own interrupt handling ends.
  % Each interrupted call starts with OpenBLAS on three threads (when it is
  % the session's BLAS) and must leave that count as it found it.
  switch step
    case 'library'
      library_round(round);
    case 'dense'
      dense_round();
    case 'runaway'
      write_options();
      set_threads();
      z = fresh([0; 0]);
      [status, time] = mcpgate(2, 4, z, [0; 0], [1; 1], 'runaway');
      printf('RUNAWAY RETURNED\n');
    case 'after'
      fclose(fopen('after.flag', 'w'));
      expect_threads_kept('the interrupted user function');
      solve_after('the interrupted user function');
      printf('PASSED after the user function\n');
    case 'idle'
      fclose(fopen('idle.flag', 'w'));
      pause(60);
      printf('IDLE WAIT FINISHED\n');
  end
  fflush(stdout);
end

function library_round(round)
  % m = 400 (160 000 variables): its solve takes seconds even on a fast
  % machine, so the interrupt, sent half a second after the solve starts,
  % comes while the solve still runs (mostly inside the crash phase, whose
  % sparse factorizations poll for it); m = 200 solved within a second.
  [M, q, lb, ub] = obstacle_lcp(400);
  n = rows(M);
  z = zeros(n, 1);
  set_threads();
  if round == 1
    write_options();
    fclose(fopen('waiting1.flag', 'w'));
    [status, time, F] = lcpgate(n, nnz(M), z, lb, ub, M, q);
    expect_threads_kept('the interrupted solve');
    expect(status == 0, 'interrupted solve reported status %g', status);
    expect_log('EXIT - user interrupt');
    expect(all(z >= lb) && norm(F - (M * z + q), Inf) <= 1e-8 * max(1, norm(F, Inf)), ...
           'point and F after the interrupt');
    solve_after('the interrupt');
    printf('PASSED interrupted solve\n');
  else
    write_options('interrupt_limit 1');
    fclose(fopen('waiting2.flag', 'w'));
    expect_error(2, @() lcpgate(n, nnz(M), z, lb, ub, M, q), '^lcpgate: User termination\.', ...
                 'interrupt at the limit');
    expect_threads_kept('the termination');
    solve_after('the termination');
    printf('PASSED interrupt at the limit\n');
  end
end

function dense_round()
  % Each factorization of the 2 000 columns takes seconds, and without the
  % crash phase the pivoting method starts from one at once.
  [M, q, lb, ub] = planted_lcp(2000, 1);
  n = rows(M);
  z = zeros(n, 1);
  write_options('factorization_method dense', 'crash_method none');
  fclose(fopen('dense.flag', 'w'));
  [status, time] = lcpgate(n, nnz(M), z, lb, ub, M, q);
  fclose(fopen('dense_done.flag', 'w'));
  expect(status == 0, 'interrupted dense solve reported status %g', status);
  expect_log('EXIT - user interrupt');
  solve_after('the dense interrupt');
  printf('PASSED dense interrupt\n');
end

function solve_after(label)
  write_options();
  z = fresh([0; 0]);
  [status, time, F] = mcpgate(2, 2, z, [0; 0], [Inf; Inf], 'shifted_identity');
  expect(status == 1 && norm(z - [1; 2]) < 1e-8, 'mcpgate after %s', label);
  z = fresh([0; 0]);
  [status, time] = lcpgate(2, 2, z, [0; 0], [Inf; Inf], speye(2), -[1; 2]);
  expect(status == 1 && norm(z - [1; 2]) < 1e-8, 'lcpgate after %s', label);
end

function set_threads()
  % OpenBLAS on three threads for the next call; THREADS is the count read
  % back (-1 without OpenBLAS).
  global THREADS
  THREADS = blas_threads(3);
end

function expect_threads_kept(label)
  global THREADS
  after = blas_threads();
  expect(after == THREADS, 'OpenBLAS threads after %s: %d, %d before', label, after, THREADS);
end
