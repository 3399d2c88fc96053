% convert(src, dst): writes each QP of the MAT files in the folder src as a
% binary file dst/NAME.qp that the C++ benchmarks read (bench/MarosMeszaros.hpp):
%
%   int32  n, m, nnz(Q), nnz(A)
%   Q      compressed columns: int32 column starts (n + 1, from 0),
%          int32 rows (from 0), double values
%   c      n doubles
%   A      compressed columns as Q (m rows)
%   rl ru  m doubles each
%   lb ub  n doubles each
%
% little-endian; a bound of magnitude 1e20 or more is written as +-Inf.
% Files already converted are left alone.
function convert(src, dst)
  if ~exist(dst, 'dir')
    mkdir(dst);
  end
  files = dir(fullfile(src, '*.mat'));
  for k = 1:numel(files)
    [~, name] = fileparts(files(k).name);
    out = fullfile(dst, [name '.qp']);
    if exist(out, 'file')
      continue;
    end
    s = load(fullfile(src, files(k).name));
    tmp = [out '.part'];
    fid = fopen(tmp, 'w', 'ieee-le');
    n = numel(s.c);
    m = size(s.A, 1);
    Q = sparse(s.Q);
    A = sparse(s.A);
    fwrite(fid, int32([n m nnz(Q) nnz(A)]), 'int32');
    write_columns(fid, Q);
    fwrite(fid, full(s.c(:)), 'double');
    write_columns(fid, A);
    fwrite(fid, infinite(s.rl), 'double');
    fwrite(fid, infinite(s.ru), 'double');
    fwrite(fid, infinite(s.lb), 'double');
    fwrite(fid, infinite(s.ub), 'double');
    fclose(fid);
    movefile(tmp, out);
  end
end

function write_columns(fid, S)
  [i, j, v] = find(S);
  starts = [0; cumsum(accumarray(j(:), 1, [size(S, 2) 1]))];
  fwrite(fid, int32(starts), 'int32');
  fwrite(fid, int32(i(:) - 1), 'int32');
  fwrite(fid, v(:), 'double');
end

function v = infinite(v)
  v = full(v(:));
  v(v >= 1e20) = Inf;
  v(v <= -1e20) = -Inf;
end
