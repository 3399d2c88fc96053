function test_repeated_calls()
  % Calls one after the other, as a loop of small solves makes them: each
  % reads the option file as it is at that moment and leaves logfile.tmp
  % holding its own log, whatever an earlier call read or wrote, in whichever
  % folder; and a solve that runs a while shows its major iteration lines
  % in the log as they are written.
  options_changed_within_a_second();
  each_log_its_own();
  log_follows_the_folder_and_the_name();
  major_lines_reach_the_log_during_the_solve();
  plugin_cleared_between_calls();
end

function options_changed_within_a_second()
  % The same size, the same second: only the content tells the files apart.
  % The second option file must be read as it is.
  [M, q, lb, ub, solution] = qp_kkt_lcp();
  for round = 1:5
    write_options('major_iteration_limit 0', 'crash_method none');
    first = stat('sarn.opt');
    w = zeros(5, 1);
    [status, time] = lcpgate(5, nnz(M), w, lb, ub, M, q);
    expect(status == 0, 'round %d: the limit of 0 iterations was not read (status %g)', ...
           round, status);
    expect_log(' > major_iteration_limit 0', 'EXIT - major iteration limit');
    write_options('major_iteration_limit 9', 'crash_method none');
    second = stat('sarn.opt');
    w = zeros(5, 1);
    [status, time] = lcpgate(5, nnz(M), w, lb, ub, M, q);
    expect(status == 1 && norm(w - solution) < 1e-6, 'round %d: the new limit was not read', round);
    log = log_text();
    expect(isempty(strfind(log, 'major_iteration_limit 0')) && ...
           ~isempty(strfind(log, ' > major_iteration_limit 9')), ...
           'round %d: the log does not show the second option file', round);
    if second.size == first.size && second.mtime == first.mtime
      write_options();
      return;   % one round within the same second was enough
    end
  end
  write_options();
end

function each_log_its_own()
  % A long log (the option listing), then a short one, then the long one
  % again: the file holds exactly the last call's log each time.
  [M, q, lb, ub] = qp_kkt_lcp();
  for options = {{'output_options yes'}, {}, {'output_options yes'}, {}}
    write_options(options{1}{:});
    w = zeros(5, 1);
    [status, time] = lcpgate(5, nnz(M), w, lb, ub, M, q);
    log = log_text();
    listed = ~isempty(strfind(log, sprintf('\noutput_options yes\n')));
    expect(listed == ~isempty(options{1}), 'the option listing does not follow the option file');
    expect(strncmp(log, 'Sarn 4.7.03: Matlab Link', 24), ...
           'the log does not start with the link line');
    expect(numel(strfind(log, 'Matlab Link')) == 1 && numel(strfind(log, '** EXIT')) == 1, ...
           'the log holds more than one call');
    expect(~isempty(regexp(log, 'Residual\. \. \. \. \. \. \. \. [^\n]*\n$', 'once')), ...
           'the log does not end with the statistics of the call');
  end
  write_options();
end

function log_follows_the_folder_and_the_name()
  [M, q, lb, ub] = qp_kkt_lcp();
  here = pwd();
  other = fullfile(here, 'other_folder');
  mkdir(other);
  [status, time] = lcpgate(5, nnz(M), zeros(5, 1) + 0, lb, ub, M, q);
  first = log_text();
  % Another folder: the call writes that folder's logfile.tmp and leaves
  % this one's as it was.
  cd(other);
  unwind_protect
    [status, time] = lcpgate(5, 25, zeros(5, 1) + 0, lb, ub, M, q);
    expect_log('5 row/cols, 25 non-zeros');
  unwind_protect_cleanup
    cd(here);
  end_unwind_protect
  expect(strcmp(log_text(), first), 'the log of the first folder changed');
  % The log renamed: the next call makes a new logfile.tmp and leaves the
  % renamed file alone; the log removed: the next call makes it again.
  rename('logfile.tmp', 'kept.tmp');
  [status, time] = lcpgate(5, 24, zeros(5, 1) + 0, lb, ub, M, q);
  expect_log('5 row/cols, 24 non-zeros');
  kept = fileread('kept.tmp');
  expect(strcmp(kept, first), 'the renamed log was written');
  delete('logfile.tmp');
  [status, time] = lcpgate(5, 23, zeros(5, 1) + 0, lb, ub, M, q);
  expect_log('5 row/cols, 23 non-zeros');
  % The log replaced by another file between calls: the call writes the
  % new file, which then holds its log alone.
  delete('logfile.tmp');
  fid = fopen('logfile.tmp', 'w');
  fprintf(fid, '%s', repmat('x', 1, 20000));
  fclose(fid);
  [status, time] = lcpgate(5, 22, zeros(5, 1) + 0, lb, ub, M, q);
  log = log_text();
  expect(strncmp(log, 'Sarn 4.7.03: Matlab Link', 24) && isempty(strfind(log, 'xxx')), ...
         'the replaced log holds more than the call''s log');
  delete('kept.tmp');
  % The log a pipe that a reader watches: the reader gets the whole log of
  % each call, and the end of it when the call returns.
  delete('logfile.tmp');
  [ok, msg] = mkfifo('logfile.tmp', 600);
  expect(ok == 0, 'cannot make the pipe: %s', msg);
  for nnz_bound = [21, 20]
    system('cat logfile.tmp > piped.txt &');
    [status, time] = lcpgate(5, nnz_bound, zeros(5, 1) + 0, lb, ub, M, q);
    for wait = 1:100
      piped = fileread('piped.txt');
      if ~isempty(regexp(piped, 'Residual\. [^\n]*\n$', 'once')), break; end
      pause(0.05);
    end
    expect(strncmp(piped, 'Sarn 4.7.03: Matlab Link', 24) && ...
           ~isempty(strfind(piped, sprintf('5 row/cols, %d non-zeros', nnz_bound))) && ...
           ~isempty(regexp(piped, 'Residual\. [^\n]*\n$', 'once')), ...
           'the pipe''s reader got "%s"', piped);
  end
  delete('logfile.tmp');
  delete('piped.txt');
  confirm_recursive_rmdir(false, 'local');
  rmdir(other, 's');
end

function major_lines_reach_the_log_during_the_solve()
  % A solve whose function takes 20 ms a call runs long enough to be
  % watched: at each Jacobian evaluation the function reads the log, and
  % every major iteration line written before that evaluation is there.
  global WATCHED_SEEN
  write_options('crash_method none');
  WATCHED_SEEN = [];
  z = 10 * ones(5, 1);
  [status, time] = mcpgate(5, 25, z, zeros(5, 1), Inf(5, 1), 'watched_nash');
  expect(status == 1, 'the watched solve failed');
  final = major_line_count(log_text());
  expect(final >= 3, 'only %d major iteration lines', final);
  % WATCHED_SEEN(k): the lines in the log at Jacobian evaluation k. The
  % evaluation of iteration k >= 1 comes after the line of iteration k - 1.
  seen = WATCHED_SEEN;
  expect(numel(seen) >= final, 'only %d Jacobian evaluations', numel(seen));
  expect(all(diff(seen) >= 0), 'the lines seen went back: %s', mat2str(seen));
  expect(max(seen) >= final - 1, ...
         'the log showed %d of %d major lines during the solve (seen %s)', max(seen), final, ...
         mat2str(seen));
  write_options();
end

function plugin_cleared_between_calls()
  % The host unloads the plug-in between calls (clear): the file the log
  % kept open is closed, and the next call, in a plug-in loaded anew, writes
  % the log as before. Open files do not pile up over many rounds.
  [M, q, lb, ub, solution] = qp_kkt_lcp();
  open_files = @() numel(readdir('/proc/self/fd'));
  w = zeros(5, 1);
  [status, time] = lcpgate(5, nnz(M), w, lb, ub, M, q);
  before = open_files();
  for round = 1:20
    clear lcpgate;
    w = zeros(5, 1);
    [status, time] = lcpgate(5, nnz(M), w, lb, ub, M, q);
    expect(status == 1 && norm(w - solution) < 1e-6, 'round %d after clear: not solved', round);
  end
  expect_log('5 row/cols');
  expect(open_files() <= before, '%d files open after 20 rounds, %d before', open_files(), before);
end
