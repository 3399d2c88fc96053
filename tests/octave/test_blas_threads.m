function test_blas_threads()
  % With OpenBLAS as the process's BLAS, a call of either plug-in runs it on
  % one thread and leaves its thread count as it found it, whichever way the
  % call ends: a solve, an argument error, an error of the user's function
  % or of a check in the middle of a solve, a refused re-entry. With another
  % BLAS (no thread controls: blas_threads() is -1) the same calls behave as
  % ever. With SARN_TEST_BLAS=openblas (the OpenBLAS run of the test
  % command) the controls must be there.
  write_options();
  initial = blas_threads();
  if strcmp(getenv('SARN_TEST_BLAS'), 'openblas')
    expect(initial >= 1, 'no OpenBLAS thread controls in this process (BLAS: %s)', ...
           version('-blas'));
  end
  % label, the call and the checks of its own outcome
  calls = {
    'lcpgate solve',               @lcpgate_solve
    'mcpgate solve',               @mcpgate_solve
    'lcpgate inside mcpgate',      @nested_solve
    'lcpgate argument error',      @lcpgate_argument_error
    'mcpgate argument error',      @mcpgate_argument_error
    'user function error',         @user_error_mid_solve
    'Jacobian check in the solve', @jacobian_check_mid_solve
    'refused re-entry',            @refused_reentry
  };
  % The calls find several threads, then one (which they leave alone).
  for count = [3, 1]
    threads = blas_threads(count);
    for k = 1:rows(calls)
      [label, call] = calls{k, :};
      call(min(threads, 1));
      after = blas_threads();
      expect(after == threads, '%s: %d threads before the call, %d after', label, threads, after);
    end
  end
  blas_threads(initial);
end

function lcpgate_solve(~)
  z = fresh([0; 0]);
  [status, time] = lcpgate(2, 2, z, [0; 0], [Inf; Inf], speye(2), -[1; 2]);
  expect(status == 1 && norm(z - [1; 2]) < 1e-8, 'lcpgate solve: status %g', status);
end

function mcpgate_solve(inside)
  % The user's function runs within the call: it sees the call's count.
  global THREADS_SEEN
  THREADS_SEEN = [];
  z = fresh([0; 0]);
  [status, time] = mcpgate(2, 2, z, [0; 0], [Inf; Inf], 'thread_probe');
  expect(status == 1 && norm(z - [1; 2]) < 1e-8, 'mcpgate solve: status %g', status);
  expect(~isempty(THREADS_SEEN) && all(THREADS_SEEN == inside), ...
         'mcpgate solve: the user''s function saw %s threads, not %d', mat2str(THREADS_SEEN), inside);
end

function nested_solve(~)
  z = fresh([0; 0]);
  [status, time] = mcpgate(2, 2, z, [0; 0], [Inf; Inf], 'calls_lcpgate');
  expect(status == 1 && norm(z - [1; 2]) < 1e-8, 'lcpgate inside mcpgate: status %g', status);
end

function lcpgate_argument_error(~)
  z = fresh([0; 0]);
  expect_error(2, @() lcpgate(2, 2, z, [0; 0], [Inf; Inf], eye(2), -[1; 2]), ...
               'Input M must be a real sparse', 'lcpgate argument error');
end

function mcpgate_argument_error(~)
  z = fresh([0; 0]);
  expect_error(2, @() mcpgate(2, 2, z, [0; 0], [Inf; Inf], '@(x) x'), ...
               'Input fname must be a function name', 'mcpgate argument error');
end

function user_error_mid_solve(~)
  % The user's function fails at its third Jacobian evaluation.
  global FAULT FAULT_CALLS
  FAULT = 'late_error';
  FAULT_CALLS = 0;
  z = fresh([30; 5]);
  expect_error(2, @() mcpgate(2, 4, z, [-Inf; -Inf], [Inf; Inf], 'faulty'), ...
               'Evaluation function faulty raised an error', 'user function error');
  expect(FAULT_CALLS >= 3, 'user function error: only %d Jacobian evaluations', FAULT_CALLS);
end

function jacobian_check_mid_solve(~)
  % Four Jacobian entries where nnz allows three: refused at the first
  % Jacobian evaluation, inside the solve.
  global FAULT
  FAULT = 'none';
  z = fresh([0; 0]);
  expect_error(2, @() mcpgate(2, 3, z, [0; 0], [Inf; Inf], 'faulty'), ...
               'Jacobian has too many entries', 'Jacobian check in the solve');
end

function refused_reentry(~)
  z = fresh(0);
  expect_error(2, @() mcpgate(1, 1, z, 0, Inf, 'reentrant'), ...
               'mcpgate cannot be called again while it is solving', 'refused re-entry');
end
