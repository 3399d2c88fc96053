function test_presolve_rounding()
  % lcpgate on problems where rounding decides the outcome. A problem without
  % a solution must not come back with status 1, however small F looks where
  % its terms are huge. A problem with a solution comes back solved with the
  % presolve on as with it off, never called infeasible, at a point that
  % passes the check of the problem (F recomputed here, not taken from the
  % plug-in), and where the solution is known, at that solution.
  % Every case runs; the failures are listed together at the end.
  tol = 1e-5;
  cases = case_table();
  failures = {};
  for k = 1:numel(cases)
    c = cases(k);
    for o = 1:numel(c.options)
      write_options(c.options{o}{:});
      label = sprintf('%s (%s)', c.name, strjoin(c.options{o}, ', '));
      try
        check_case(c, label, tol);
      catch err
        failures{end + 1} = err.message;
      end
    end
  end
  write_options();
  expect(isempty(failures), '%d of the runs failed:\n%s', numel(failures), strjoin(failures, '\n'));
end

function check_case(c, label, tol)
  n = numel(c.q);
  z = fresh(zeros(n, 1));
  [status, time, F] = lcpgate(n, nnz(c.M), z, c.lb, c.ub, c.M, c.q);
  if ~c.solvable
    expect(status ~= 1, '%s: status 1 at z = %s, a problem without a solution', label, ...
           mat2str(z', 5));
    % The log says why, with the default options (warnings stay out of it):
    % the presolve finds no solution, or the solve finds F rounding noise.
    why = 'within the rounding error of F|EXIT - infeasible';
    expect(~isempty(regexp(log_text(), why, 'once')), ...
           '%s: the log does not say why no solution is claimed', label);
    return;
  end
  exit_line = regexp(log_text(), 'EXIT - [^\n]*', 'match', 'once');
  expect(status == 1, '%s: status %g (%s)', label, status, exit_line);
  expect(isempty(strfind(log_text(), 'infeasible')), '%s: called infeasible', label);
  check_oracle(z, c.lb, c.ub, c.M * z + c.q, tol, label);
  known = ~isnan(c.solution);
  expect(all(abs(z(known) - c.solution(known)) <= tol), '%s: z = %s, not the solution %s', ...
         label, mat2str(z', 8), mat2str(c.solution', 8));
end

function cases = case_table()
  % name, M, q, lb, ub, whether a solution exists, the solution where it is
  % known (NaN: any value that solves), and the option files to run.
  off = {'presolve no'};
  on = {'presolve yes'};
  implied = {'presolve yes', 'presolve_implied yes'};
  cases = struct('name', {}, 'M', {}, 'q', {}, 'lb', {}, 'ub', {}, 'solvable', {}, ...
                 'solution', {}, 'options', {});

  % Row 1 gives z1 = 3000 z3 + 1.5, and then F2 = -2500 everywhere: no
  % solution. Near z = (1.3e16, 1000, 4.4e12) the terms of F1 are about
  % 2.6e15 and F rounds to about 0 there. M(1,3) and q(1) lie one unit in
  % the last place above 600 and 0.3: the rounding at that point depends on
  % those last digits.
  cases(end + 1) = make('F is rounding noise', ...
    sparse([-0.20000000000000001 0 600.00000000000011; 1000 0 -3e6; 0 0.028 0]), ...
    [0.30000000000000004; -4000; -28], [-Inf; 1000; -Inf], [Inf; 2000; Inf], ...
    false, [], {off, on});

  % An entry of 1e-13, below the presolve's zero tolerance, on z3 = 1e9:
  % its term is 1e-4 in F1.
  cases(end + 1) = make('tiny entry', ...
    sparse([1 0 1e-13 0; 0 1 0 0; 0 0 1 0; 0 0 0 1]), [-1; -1; -1e9; -2], ...
    -Inf(4, 1), Inf(4, 1), true, [1 - 1e-4; 1; 1e9; 2], {off, on});

  % F1 = -1e-11 (z1 + 3) with z1 <= -2 and F2 = z1 + 3 with z2 free. The
  % terms of row 1, about 1e-11, lie below an absolute forcing tolerance of
  % 1e-10; pinning z1 at its bound -2 leaves F2 = 1.
  cases(end + 1) = make('forcing row with a tiny coefficient', ...
    sparse([-1e-11 0; 1 0]), [-3e-11; 3], [-Inf; -Inf], [-2; Inf], ...
    true, [-3; NaN], {off, on});

  % z1 in [1 - 5e-7, 1], a box narrower than the convergence tolerance, at
  % its upper bound (F1 = 2 z2 - 1 < 0); F2 = 2 > 0 puts z2 at 0.
  cases(end + 1) = make('narrow box', ...
    sparse([0 2; 0 0]), [-1; 2], [1 - 5e-7; 0], [1; Inf], true, [1; 0], {off, on});

  % The fix z2 = -2 is needed; row 1's coefficients of 1e6 and 3e6 turn
  % any move of the fixed values into a large F1.
  cases(end + 1) = make('a fix moved by the postsolve', ...
    sparse([1e6 3e6 -1e6 -1e6 1e6 0 2e6; 0 0 1 1 -1 0 0; 0 0 0 0 -2 0 0; 0 1 0 0 0 3 0;
            -1 0 1 1 -2 1 2; -1 2 0 3 -2 -3 0; 1 -1 -2 3 -3 3 1]), ...
    [-2000003; 4; 0; 2; 3; 10; -1], [-1; -2; -1; -1; 1; -1; 2], [1; Inf; -1; 2; 1; 1; 4], ...
    true, [NaN; -2; NaN(5, 1)], {off, on});

  % The LP min x subject to 3.3 x = 3e8, x >= 1 in optimality form: z1 = x,
  % z2 the multiplier of the equation. The plug-in passes no row classes,
  % so the implied rounds leave it alone here; the library test of the
  % presolve runs it with its classes.
  cases(end + 1) = make('implied meet test', ...
    sparse([0 -3.3; 3.3 0]), [1; -3e8], [1; -Inf], [Inf; Inf], ...
    true, [3e8 / 3.3; 1 / 3.3], {off, on, implied});

  % A monotone LCP with entries of 1e-7: the problem the presolve leaves
  % meets the tolerance at its start (Fischer residual 9.96e-7), the whole
  % problem at the point carried back does not (1.0012e-6).
  A = [0 0 -1 0 1 0 0 0 0; 0 2 -1 0 -2 0 1 0 0; 1 1 4 0 -2 -1 6 0 0; 0 0 0 5 0 -2 0 0 4;
       -1 2 -2 0 2 0 -2 2 0; 0 0 1 2 0 2 -2 0 0; 0 -1 2 0 -2 2 5 0 0; 0 0 0 0 -2 0 0 2 0;
       0 0 0 4 0 0 0 0 4];
  cases(end + 1) = make('borderline postsolve', ...
    sparse(1e-7 * A), 1e-7 * [-1; 1; 0.5; 5.5; -8; 2; 4; 1; 8], ...
    [0; 1; 0; -Inf; 1; -1; -Inf; 1; -1], [Inf; 1; Inf; Inf; 1; 1; Inf; 1; 1], ...
    true, [], {off, on});
end

function c = make(name, M, q, lb, ub, solvable, solution, options)
  if isempty(solution)
    solution = NaN(size(q));
  end
  c = struct('name', name, 'M', M, 'q', q, 'lb', lb, 'ub', ub, 'solvable', solvable, ...
             'solution', solution, 'options', {options});
end
