function lcp_peer(varargin)
  % Times lcpgate from Octave against the primal-dual active set method
  % written on Octave's backslash (the semismooth Newton method on
  % min(z, M z + q) = 0), as a user would measure them: the cross-check of
  % bench_LargeLCP, which runs the same pair inside one C++ process.
  %
  %   lcp_peer('o50', 'o100', 'l1000', 'm1000', ...)
  %
  % oM is the obstacle problem on an M x M grid (examples/obstacle_lcp.m);
  % lN a planted monotone LCP of N variables, M = B B' + S + 0.1 I with B
  % sparse random (3 entries per column) and S skew, half of the solution at
  % 0 (built here with Octave's generator, so not the instance of the C++
  % benchmark); mN the planted monotone LCP of N variables from Octave's
  % seeded generators (rand and randn seed 5): M = B B' + S + 0.1 I with
  % B = sprandn(N, N, 3/N), S = S0 - S0' for S0 = sprandn(N, N, 1.5/N),
  % half of the variables (rand < 0.5) at 0 with w = 0.1 + rand, the others
  % at 0.1 + rand with w = 0, q = w - M z. Each is solved 3 times by each
  % method, alternating; printed:
  % the medians of the wall-clock times, their ratio, the largest violation
  % of the solution check of each, and the peer's iterations. Run it pinned,
  % from the source root with the plug-ins built in build/:
  %
  %   taskset -c 3 octave-cli --eval \
  %     "addpath('build/gateway', 'examples', 'bench'); lcp_peer('o50', 'l1000')"
  %
  % lcpgate writes logfile.tmp and reads sarn.opt in the current folder.
  runs = 3;
  printf('%-16s %7s %9s %9s %6s %9s %9s %5s\n', 'problem', 'n', 'lcpgate', 'peer', ...
         'ratio', 'our viol', 'peer viol', 'iters');
  for k = 1:numel(varargin)
    [M, q, label] = make_problem(varargin{k});
    n = rows(M);
    ours = zeros(runs, 1);
    peer = zeros(runs, 1);
    for r = 1:runs
      z = zeros(n, 1);
      tic;
      [status, seconds] = lcpgate(n, nnz(M), z, zeros(n, 1), Inf(n, 1), M, q);
      ours(r) = toc;
      tic;
      [x, iterations] = active_set(M, q);
      peer(r) = toc;
    end
    printf('%-16s %7d %9.3f %9.3f %6.2f %9.1e %9.1e %5d\n', label, n, median(ours), ...
           median(peer), median(ours) / median(peer), violation(M, q, z), ...
           violation(M, q, x), iterations);
  end
end

function [M, q, label] = make_problem(name)
  size = str2double(name(2:end));
  if name(1) == 'o'
    [M, q] = obstacle_lcp(size);
    label = sprintf('obstacle %d', size);
  elseif name(1) == 'l'
    [M, q] = planted(size);
    label = sprintf('planted LCP %d', size);
  elseif name(1) == 'm'
    [M, q] = planted_seeded(size);
    label = sprintf('seeded LCP %d', size);
  else
    error('lcp_peer: unknown problem %s (oM, lN or mN)', name);
  end
end

function [M, q] = planted(n)
  rand('state', 11);
  B = sparse(randi(n, 3 * n, 1), kron((1:n)', ones(3, 1)), 2 * rand(3 * n, 1) - 1, n, n);
  T = sparse(randi(n, n, 1), randi(n, n, 1), 2 * rand(n, 1) - 1, n, n);
  M = B * B' + (T - T') + 0.1 * speye(n);
  at_zero = rand(n, 1) < 0.5;
  z = (0.1 + rand(n, 1)) .* ~at_zero;
  w = (0.5 + rand(n, 1)) .* at_zero;
  q = w - M * z;
end

function [M, q] = planted_seeded(n)
  rand('seed', 5);
  randn('seed', 5);
  B = sprandn(n, n, 3 / n);
  S = sprandn(n, n, 1.5 / n);
  S = S - S';
  M = B * B' + S + 0.1 * speye(n);
  act = rand(n, 1) < 0.5;
  z = zeros(n, 1);
  w = zeros(n, 1);
  w(act) = 0.1 + rand(nnz(act), 1);
  z(~act) = 0.1 + rand(nnz(~act), 1);
  q = w - M * z;
end

% The peer: split by the sign rule, hold the rest at 0, solve the free block
% with backslash; stop when the split repeats.
function [z, iterations] = active_set(M, q)
  n = rows(M);
  z = zeros(n, 1);
  free = false(n, 1);
  for iterations = 0:300
    split = z - (M * z + q) > 0;
    if iterations > 0 && isequal(split, free)
      return;
    end
    free = split;
    z = zeros(n, 1);
    z(free) = M(free, free) \ -q(free);
  end
end

function v = violation(M, q, z)
  F = M * z + q;
  v = max(abs(z - max(0, z - F)));
end
