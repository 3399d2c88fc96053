function [f, J, domerr] = small_calls_trace_nash(q, flag)
  % The Nash-Cournot function of examples/ that notes every point and flag
  % it is called with (small_calls.m replays them to time the function alone).
  global small_calls_trace;
  small_calls_trace{end + 1} = {q, flag};
  [f, J, domerr] = nash_cournot(q, flag);
end
