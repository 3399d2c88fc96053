% bratu_peer(MS): mcpgate on the 2-D Bratu problem F(u) = A u - 6 e^u (A
% the five-point Laplacian over h^2 on an m x m interior grid of the unit
% square, h = 1 / (m + 1)) against Octave's fsolve given the sparse
% Jacobian (optimset('Jacobian', 'on', 'TolFun', 1e-12)), u free, start 0;
% then mcpgate on the obstacle-Bratu problem (the same F with the lower
% bound l = 1.2 - 10 ((x - 0.3)^2 + (y - 0.3)^2) where that is at least -1,
% -Inf elsewhere, start max(0, l)) against the free problem. Each solve
% 3 times, alternating; printed: the medians of the wall-clock times,
% their ratios, and the largest violation of each answer (for the free
% problem max |F(u)|; for the bounded one max |min(u - l, F(u))| over the
% bounded points and max |F(u)| over the others). Run it pinned, from a
% scratch folder (mcpgate writes logfile.tmp there):
%
%   taskset -c 3 octave-cli --eval \
%     "addpath('SRC/build/gateway', 'SRC/bench/bratu'); bratu_peer([50 100 200])"
function bratu_peer(ms)
  global BRATU_A
  runs = 3;
  printf('%5s %7s %9s %9s %6s %9s %9s %9s %6s %9s\n', 'm', 'n', 'mcpgate', 'fsolve', ...
         'ratio', 'our viol', 'its viol', 'bounded', 'ratio', 'viol');
  for m = ms
    [BRATU_A, l] = bratu_problem(m);
    n = m * m;
    ours = zeros(runs, 1);
    peer = zeros(runs, 1);
    bounded = zeros(runs, 1);
    for r = 1:runs
      u = zeros(n, 1);
      tic;
      [s_free, ~] = mcpgate(n, 5 * n, u, -Inf(n, 1), Inf(n, 1), 'bratu_f');
      ours(r) = toc;
      tic;
      [x, ~, info] = fsolve(@bratu_fs, zeros(n, 1), ...
                            optimset('Jacobian', 'on', 'TolFun', 1e-12));
      peer(r) = toc;
      v = max(0, l);
      tic;
      [s_bound, ~] = mcpgate(n, 5 * n, v, l, Inf(n, 1), 'bratu_f');
      bounded(r) = toc;
    end
    if s_free ~= 1 || s_bound ~= 1 || info < 1
      printf('  m = %d: mcpgate status %d (free), %d (bounded); fsolve info %d\n', ...
             m, s_free, s_bound, info);
    end
    Fv = bratu_fs(v);
    held = isfinite(l);
    viol = max([abs(min(v(held) - l(held), Fv(held))); abs(Fv(~held)); 0]);
    printf('%5d %7d %9.3f %9.3f %6.2f %9.1e %9.1e %9.3f %6.2f %9.1e\n', m, n, ...
           median(ours), median(peer), median(ours) / median(peer), ...
           norm(bratu_fs(u), Inf), norm(bratu_fs(x), Inf), median(bounded), ...
           median(bounded) / median(ours), viol);
  end
end

% The Laplacian over h^2 and the lower bound of the obstacle-Bratu problem
% (grid point (i, j) at x = i h, y = j h is variable i + (j - 1) m).
function [A, l] = bratu_problem(m)
  h = 1 / (m + 1);
  e = ones(m, 1);
  T = spdiags([-e, 2 * e, -e], -1:1, m, m);
  I = speye(m);
  A = (kron(I, T) + kron(T, I)) / h ^ 2;
  [X, Y] = ndgrid((1:m) * h, (1:m) * h);
  l = 1.2 - 10 * ((X(:) - 0.3) .^ 2 + (Y(:) - 0.3) .^ 2);
  l(l < -1) = -Inf;
end
