function small_calls(calls)
  % The fixed cost of a plug-in call, timed on small problems solved in a
  % loop, as a simulation or a parameter sweep calls them:
  %   - lcpgate on a 10-variable LCP (M = B B' + I, B sparse random, q = -1,
  %     z >= 0) against Octave's backslash on the same M;
  %   - mcpgate on the five-firm Nash-Cournot example (examples/) less the
  %     time of the user's function alone, called at the same points with
  %     the same flags as mcpgate called it, against lcpgate's time.
  % Prints the median time per call of each (calls calls, default 300, after
  % a warm-up) and the ratios. Run it in one process, pinned to one core,
  % from the source root with the plug-ins built in build/:
  %
  %   OPENBLAS_NUM_THREADS=1 taskset -c 3 octave-cli --eval \
  %     "addpath('build/gateway', 'examples', 'bench'); small_calls"
  %
  % On one core a threaded OpenBLAS only hurts: its threads, woken by the
  % user's function outside the plug-in (which runs OpenBLAS on one thread),
  % take turns with the process on that core and make the times of the
  % function alone wander from one run to the next.
  %
  % The plug-ins write logfile.tmp and read sarn.opt in the current folder
  % (none is needed; an existing sarn.opt is read as in any call).
  if nargin < 1
    calls = 300;
  end
  warmup = 20;

  [M, q] = small_lcp(10);
  n = rows(M);
  lb = zeros(n, 1);
  ub = Inf(n, 1);
  nz = nnz(M);
  for k = 1:warmup
    z = zeros(n, 1);
    [status, seconds] = lcpgate(n, nz, z, lb, ub, M, q);
    x = M \ q;
  end
  lcp = zeros(calls, 1);
  backslash = zeros(calls, 1);
  for k = 1:calls
    z = zeros(n, 1);
    t = tic;
    [status, seconds] = lcpgate(n, nz, z, lb, ub, M, q);
    lcp(k) = toc(t);
    t = tic;
    x = M \ q;
    backslash(k) = toc(t);
  end
  check_lcp(M, q, z, status);

  % The points and flags at which mcpgate calls the function.
  m = 5;
  global small_calls_trace;
  small_calls_trace = {};
  z = 10 * ones(m, 1);
  [status, seconds] = mcpgate(m, m * m, z, zeros(m, 1), Inf(m, 1), 'small_calls_trace_nash');
  trace = small_calls_trace;
  evaluations = numel(trace);
  for k = 1:warmup
    z = 10 * ones(m, 1);
    [status, seconds] = mcpgate(m, m * m, z, zeros(m, 1), Inf(m, 1), 'nash_cournot');
    replay(trace);
  end
  mcp = zeros(calls, 1);
  user = zeros(calls, 1);
  for k = 1:calls
    z = 10 * ones(m, 1);
    t = tic;
    [status, seconds] = mcpgate(m, m * m, z, zeros(m, 1), Inf(m, 1), 'nash_cournot');
    mcp(k) = toc(t);
    t = tic;
    replay(trace);
    user(k) = toc(t);
  end
  if status ~= 1
    error('small_calls: mcpgate did not solve Nash-Cournot (status %g)', status);
  end

  us = 1e6;
  printf('medians of %d calls, microseconds per call\n', calls);
  printf('  lcpgate, LCP of %d variables   %9.1f\n', n, median(lcp) * us);
  printf('  backslash on the same M        %9.1f\n', median(backslash) * us);
  printf('  ratio lcpgate / backslash      %9.2f   (target <= 4)\n', ...
         median(lcp) / median(backslash));
  printf('  mcpgate, Nash-Cournot          %9.1f\n', median(mcp) * us);
  printf('  user function alone, %2d calls  %9.1f\n', evaluations, median(user) * us);
  % Each call of mcpgate is paired with the replay that follows it, so that
  % a drift of the machine's speed moves both.
  own = median(mcp - user);
  printf('  mcpgate less the function      %9.1f   (median of the pairs)\n', own * us);
  printf('  ratio (mcpgate - function) / lcpgate %5.2f   (target <= 2)\n', own / median(lcp));
end

function [M, q] = small_lcp(n)
  % M = B B' + I with B sparse random (a fixed draw), q = -1.
  state = rand('state');
  rand('state', 36);
  B = sprand(n, n, 0.3);
  rand('state', state);
  M = B * B' + speye(n);
  q = -ones(n, 1);
end

function replay(trace)
  for k = 1:numel(trace)
    [f, J, domerr] = nash_cournot(trace{k}{1}, trace{k}{2});
  end
end

function check_lcp(M, q, z, status)
  F = M * z + q;
  gap = max(abs(z - max(0, z - F)));
  if status ~= 1 || gap > 1e-8
    error('small_calls: lcpgate did not solve the LCP (status %g, gap %g)', status, gap);
  end
end
