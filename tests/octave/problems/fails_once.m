function [f, J, domerr] = fails_once(x, flag)
  % shifted_identity whose first call after fails_once([], 'arm') raises an
  % error; every other call succeeds.
  persistent armed
  if ischar(flag)
    armed = true;
    f = []; J = []; domerr = [];
    return;
  end
  if ~isempty(armed) && armed
    armed = false;
    error('fails_once:failed', 'a failure that does not come again');
  end
  [f, J, domerr] = shifted_identity(x, flag);
end
