function [f, J, domerr] = watched_nash(q, flag)
  % The Nash-Cournot example, 20 ms a call, that notes at each Jacobian
  % evaluation how many major iteration lines logfile.tmp holds (in the
  % global WATCHED_SEEN).
  global WATCHED_SEEN
  pause(0.02);
  if flag == 1
    WATCHED_SEEN(end + 1) = major_line_count(log_text());
  end
  [f, J, domerr] = nash_cournot(q, flag);
end
