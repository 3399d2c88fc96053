function test_extreme_inputs()
  % Starts and option values at their extremes through both plug-ins: no
  % start and no option value makes a failure look like a success. Each
  % status 1 is checked against the problem (F recomputed here), each NaN
  % start is refused with a message that names z or startvec, and the
  % reported faults each have their case.
  write_options();
  reported_faults();
  fuzz();
end

function reported_faults()
  % F = -1.5 whatever z on [0, Inf): no solution. A start at or beyond the
  % option infinity sat on the infinite upper bound (stored at the
  % infinity), where the normal map took F < 0 for a solution.
  write_options('merit_function normal');
  for start = [0, 1e17, 1e20, Inf, -Inf]
    z = fresh(start);
    [status, time, F] = lcpgate(1, 1, z, 0, Inf, sparse(1, 1), -1.5);
    expect(status == 0 && isfinite(z) && F == -1.5, 'constant row from %g: status %g at %g', ...
           start, status, z);
  end
  expect_error(2, @() lcpgate(1, 1, fresh(NaN), 0, Inf, sparse(1, 1), -1.5), ...
               'Input z must not contain NaN: z\(1\) is NaN', 'constant row from NaN');

  % Solved at (1, 1) only: a NaN start was taken in and ended "infeasible"
  % at (0, 1e20); now it is refused, and a start at the infinity moves into
  % the box before the first evaluation.
  write_options();
  M = sparse([0 1; -1 0]);
  q = [-1; 1];
  expect_error(2, @() lcpgate(2, 2, fresh([NaN; 0]), [0; 0], [Inf; Inf], M, q), ...
               'Input z must not contain NaN: z\(1\) is NaN', 'rotation from NaN');
  for start = {[1e20; 0], [Inf; -Inf], [0; 0]}
    z = fresh(start{1});
    [status, time, F] = lcpgate(2, 2, z, [0; 0], [Inf; Inf], M, q);
    expect(status == 1 && norm(z - [1; 1], Inf) < 1e-8, 'rotation from %s: status %g at %s', ...
           mat2str(start{1}), status, mat2str(z));
  end

  % Solution (1, 1, 0.25) on [0, 1]^3. A zero tolerance of 1 joined the
  % bounds 0 and 1 and called (0, 0, 0) solved with a postsolved residual
  % of 0, with the presolve or without; a Jacobian tolerance of 10 logged a
  % postsolved residual of 0.697 at the solution. Both are taken as 1e-6,
  % and the residuals the log reports are those of the point returned.
  M = speye(3);
  q = [-2; -2; -0.25];
  cases = {
    {'presolve_zero_tolerance 1'}
    {'presolve_zero_tolerance 1', 'presolve no'}
    {'presolve_jacobian_tolerance 10'}
  };
  for k = 1:rows(cases)
    write_options(cases{k}{:});
    z = zeros(3, 1);
    [status, time, F] = lcpgate(3, 3, z, zeros(3, 1), ones(3, 1), M, q);
    label = strjoin(cases{k}, ', ');
    expect(status == 1, '%s: status %g at %s', label, status, mat2str(z'));
    check_oracle(z, zeros(3, 1), ones(3, 1), M * z + q, 1e-6, label);
    expect_log_residuals_below(1e-6, label);
  end
  write_options();
end

function expect_log_residuals_below(tol, label)
  % Every residual the log reports for a point delivered lies below tol.
  log = log_text();
  for pattern = {'Postsolved residual: (\S+)', '\nResidual[. ]+(\S+)\n'}
    for v = regexp(log, pattern{1}, 'tokens')
      expect(str2double(v{1}{1}) < tol, '%s: the log reports %s', label, v{1}{1});
    end
  end
end

function fuzz()
  % Every problem from every start, given as z and as startvec, under one
  % of the option settings in turn; and every setting on every problem from
  % the problem's own start.
  starts = [0, 1e17, -1e17, 1e20, -1e20, Inf, -Inf, NaN];
  settings = {
    {}
    {'merit_function normal'}
    {'presolve no'}
    {'presolve_zero_tolerance 1', 'presolve_jacobian_tolerance 1e300'}
    {'convergence_tolerance 1e300'}
    {'infinity 1'}
    {'infinity 1e300'}
    {'crash_method none', 'crash_perturb no', 'merit_function normal'}
  };
  problems = fuzz_problems();
  turn = 0;
  solved = 0;
  for p = 1:numel(problems)
    for s = starts
      for as_startvec = [false, true]
        turn = turn + 1;
        lines = settings{mod(turn, rows(settings)) + 1};
        write_options(lines{:});
        solved = solved + run_one(problems{p}, s, as_startvec, tolerance(lines));
      end
    end
    for k = 1:rows(settings)
      write_options(settings{k}{:});
      solved = solved + run_one(problems{p}, [], false, tolerance(settings{k}));
    end
  end
  write_options();
  expect(solved > numel(problems), 'only %d solves reported solved', solved);
end

function tol = tolerance(lines)
  % The tolerance a solution is checked with under the option lines: the
  % convergence tolerance is at most 1e-3, whatever a line asks.
  tol = 1e-6;
  if any(strncmp(lines, 'convergence_tolerance', 21))
    tol = 1e-3;
  end
end

function solved = run_one(p, start, as_startvec, tol)
  % One call of p's plug-in; start [] is the problem's own, else every
  % variable starts there, in z or (as_startvec) in startvec with z the
  % problem's own start. A solution is checked within tol. Returns 1 when
  % it reported a solution.
  n = numel(p.lb);
  z = fresh(p.start);
  args = {};
  if ~isempty(start)
    if as_startvec
      args = {start * ones(n, 1)};
    else
      z = fresh(start * ones(n, 1));
    end
  end
  label = sprintf('%s from %g%s (%s)', p.name, start, ifelse(as_startvec, ' as startvec', ''), ...
                  strtrim(fileread_or_empty('sarn.opt')));
  call = @() feval(p.plugin, n, p.nnz, z, p.lb, p.ub, p.data{:}, args{:});
  if any(isnan(start))
    name = ifelse(as_startvec, 'startvec', 'z');
    expect_error(2, call, ['Input ' name ' must not contain NaN: ' name '\(1\) is NaN'], label);
    solved = 0;
    return;
  end
  [status, time] = call();
  solved = status == 1;
  if solved
    check_oracle(z, p.lb, p.ub, p.F(z), tol, label);
  end
end

function problems = fuzz_problems()
  % The classic problems, the problems of the reported faults and small
  % random LCPs with and without a solution.
  problems = {};
  nonlinear = {
    'josephy',       zeros(4, 1),      Inf(4, 1)
    'kojima_shindo', zeros(4, 1),      Inf(4, 1)
    'mixed_box',     [0; -Inf; -1],    [10; Inf; 1]
  };
  for k = 1:rows(nonlinear)
    [name, lb, ub] = nonlinear{k, :};
    n = numel(lb);
    f = str2func(name);
    problems{end + 1} = struct('name', name, 'plugin', 'mcpgate', 'nnz', n * n, 'lb', lb, ...
                               'ub', ub, 'start', zeros(n, 1), 'data', {{name}}, ...
                               'F', @(z) f(z, 0));
  end
  linear = {};
  [M, q, lb, ub] = cyclic_lcp();
  linear(end + 1, :) = {'cyclic', M, q, lb, ub};
  [M, q, lb, ub] = qp_kkt_lcp();
  linear(end + 1, :) = {'QP KKT', M, q, lb, ub};
  linear(end + 1, :) = {'constant row', sparse(1, 1), -1.5, 0, Inf};
  linear(end + 1, :) = {'rotation', sparse([0 1; -1 0]), [-1; 1], [0; 0], [Inf; Inf]};
  linear(end + 1, :) = {'unit box', speye(3), [-2; -2; -0.25], zeros(3, 1), ones(3, 1)};
  for seed = [3 5]
    [M, q, lb, ub] = planted_lcp(6, seed);
    linear(end + 1, :) = {sprintf('planted %d', seed), M, q, lb, ub};
  end
  for seed = [1 2]
    [M, q, lb, ub] = unsolvable_lcp(4, seed);
    linear(end + 1, :) = {sprintf('unsolvable %d', seed), M, q, lb, ub};
  end
  for k = 1:rows(linear)
    [name, M, q, lb, ub] = linear{k, :};
    n = numel(q);
    problems{end + 1} = struct('name', name, 'plugin', 'lcpgate', 'nnz', max(nnz(M), 1), ...
                               'lb', lb, 'ub', ub, 'start', zeros(n, 1), 'data', {{M, q}}, ...
                               'F', @(z) M * z + q);
  end
end

function [M, q, lb, ub] = unsolvable_lcp(n, seed)
  % A random LCP with a row that no point satisfies: F_r is a constant
  % below 0 where z_r has no finite upper bound, or above 0 where it has no
  % finite lower bound.
  rand('state', seed);
  M = 2 * rand(n) - 1;
  q = 2 * rand(n, 1) - 1;
  kind = mod(0:n-1, 3)' + 1;               % [0, inf), [-1, 1], free
  lb = [0; -1; -Inf](kind);
  ub = [Inf; 1; Inf](kind);
  r = 1 + mod(seed, n);
  M(r, :) = 0;
  if mod(seed, 2) == 0
    q(r) = -0.5 - rand();
    ub(r) = Inf;
  else
    q(r) = 0.5 + rand();
    lb(r) = -Inf;
  end
  M = sparse(M);
end

function text = fileread_or_empty(name)
  text = '';
  if exist(name, 'file')
    text = strrep(fileread(name), sprintf('\n'), ' ');
  end
end
