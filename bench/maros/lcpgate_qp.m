% lcpgate_qp(DIR, NAME...): the collection's QPs through lcpgate itself, as
% a user of the plug-in would solve them: the optimality conditions that
% bench_Maros wrote with --write (DIR/NAME.lcp, the format its WriteLCP
% names), default options, start z = 0. Without names, every DIR/*.lcp.
% Per problem: n, entries, lcpgate's status, the natural residual
% max |z - mid(l, u, z - F(z))| recomputed here, the objective's error
% against the published optimum (relative, absolute below 1), seconds
% (tic/toc around the call) and the verdict of bench_Maros (ok, WRONG:
% status 1 without the residual or the objective, fail). Then the summary.
% Run it pinned, from a scratch folder (lcpgate writes logfile.tmp there):
%
%   build/bench/bench_Maros /tmp/mmqp --optimal OPTIMAL --write /tmp/mmlcp
%   cd /tmp && taskset -c K octave-cli --eval \
%     "addpath('SRC/build/gateway', 'SRC/bench/maros'); lcpgate_qp('/tmp/mmlcp')"
function lcpgate_qp(folder, varargin)
  names = varargin;
  if isempty(names)
    files = dir(fullfile(folder, '*.lcp'));
    names = cellfun(@(f) f(1:end - 4), {files.name}, 'UniformOutput', false);
  end
  printf('%-10s %7s %8s %4s %8s %8s %9s %5s\n', 'problem', 'n', 'nnz', 'code', ...
         'residual', 'obj err', 'seconds', '');
  counts = zeros(1, 3);
  total = 0;
  verdicts = {'ok', 'WRONG', 'fail'};
  for k = 1:numel(names)
    p = read_lcp(fullfile(folder, [names{k} '.lcp']));
    z = zeros(p.n, 1);
    tic;
    [status, ~] = lcpgate(p.n, nnz(p.M), z, p.l, p.u, p.M, p.q);
    seconds = toc;
    residual = natural_residual(p, z);
    x = z(1:p.nx);
    value = 0.5 * x' * p.Q * x + p.c' * x + p.constant;
    err = abs(value - p.published) / max(1, abs(p.published));
    if isnan(err)
      err = Inf;
    end
    if status ~= 1
      v = 3;
    elseif residual <= 1e-6 && err <= 1e-6
      v = 1;
    else
      v = 2;
    end
    counts(v) += 1;
    total += seconds;
    printf('%-10s %7d %8d %4d %8.1e %8.1e %9.3f %5s\n', names{k}, p.n, nnz(p.M), status, ...
           residual, err, seconds, verdicts{v});
    fflush(stdout);
  end
  printf('\nsolved %d / wrong %d / failed %d of %d; total %.1f s\n', counts, numel(names), total);
end

function r = natural_residual(p, z)
  F = p.M * z + p.q;
  r = max([0; abs(z - min(p.u, max(p.l, z - F))); p.l - z; z - p.u]);
end

function p = read_lcp(path)
  fid = fopen(path, 'r', 'ieee-le');
  if fid < 0
    error('lcpgate_qp: cannot open %s', path);
  end
  head = fread(fid, 4, 'int32');
  p.n = head(1);
  p.nx = head(3);
  p.M = read_columns(fid, p.n, p.n, head(2));
  p.q = fread(fid, p.n, 'double');
  p.l = fread(fid, p.n, 'double');
  p.u = fread(fid, p.n, 'double');
  p.Q = read_columns(fid, p.nx, p.nx, head(4));
  p.c = fread(fid, p.nx, 'double');
  tail = fread(fid, 2, 'double');
  p.constant = tail(1);
  p.published = tail(2);
  fclose(fid);
end

function A = read_columns(fid, rows, cols, entries)
  starts = fread(fid, cols + 1, 'int32');
  i = fread(fid, entries, 'int32') + 1;
  v = fread(fid, entries, 'double');
  j = repelem((1:cols)', diff(starts));
  A = sparse(i, j, v, rows, cols);
end
