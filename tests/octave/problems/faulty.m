function varargout = faulty(x, flag)
  % shifted_identity on two variables that misbehaves as the global FAULT
  % says: 'error' raises an error, 'error_formatted' one with a formatted
  % message, 'error_no_id' one without an identifier, 'error_long_600' and
  % 'error_long_5000' ones whose messages have 600 and 5000 characters
  % (long_message), 'reentry' calls
  % mcpgate again (refused), 'error_after_reentry' raises an error of its own
  % after it caught that refusal, 'short_f' returns one entry of F,
  % 'complex_f' / 'sparse_f' return F of the wrong kind, 'full_J' a full J,
  % 'wide_J' a J of the wrong size, 'dense_J' a J with four entries,
  % 'text_domerr' a domerr that is text, 'one_output' only f, 'domerr_2.7' /
  % 'domerr_0.9' those domain-error counts everywhere, 'domerr_NaN' NaN,
  % 'late_error' raises an error at the third Jacobian evaluation after
  % FAULT_CALLS was set to 0, in the middle of the solve (from (3, -1)),
  % 'domerr_last' is F(x) = [2 -1; -1 2] x + [-1; 1] with one domain error
  % at Jacobian evaluation number FAULT_LAST only (FAULT_CALLS counts them).
  global FAULT FAULT_CALLS FAULT_LAST
  [f, J, domerr] = shifted_identity(x, flag);
  if flag == 1
    FAULT_CALLS = FAULT_CALLS + 1;
  end
  J = J + sparse([1 2], [2 1], [1e-3 1e-3], 2, 2);   % four entries, still near the identity
  switch FAULT
    case 'error'
      error('faulty:failed', 'the evaluation failed on purpose');
    case 'error_formatted'
      error('faulty:formatted', 'the user message %d', 42);
    case 'error_no_id'
      error('the evaluation failed without an identifier');
    case 'error_long_600'
      error('faulty:long', '%s', long_message(600));
    case 'error_long_5000'
      error('faulty:long', '%s', long_message(5000));
    case 'reentry'
      call_mcpgate();
    case 'error_after_reentry'
      try
        call_mcpgate();
      catch
      end
      error('faulty:own', 'the evaluation failed after a refused call');
    case 'late_error'
      f = [x(1)^3 - 27; x(2) + 1];   % a root at (3, -1) that Newton's method approaches slowly
      J = sparse([3 * x(1)^2, 0; 0, 1]);
      if FAULT_CALLS >= 3
        error('faulty:failed', 'the evaluation failed on purpose');
      end
    case 'domerr_last'
      J = sparse([2 -1; -1 2]);
      f = J * x + [-1; 1];
      domerr = double(flag == 1 && FAULT_CALLS == FAULT_LAST);
    case 'short_f'
      f = f(1);
    case 'complex_f'
      f = f + 1i;
    case 'sparse_f'
      f = sparse(f);
    case 'full_J'
      J = full(J);
    case 'wide_J'
      J = sparse(2, 3);
    case 'text_domerr'
      domerr = 'no';
    case 'one_output'
      varargout = {f};
      return;
    case 'domerr_2.7'
      domerr = 2.7;
    case 'domerr_0.9'
      domerr = 0.9;
    case 'domerr_NaN'
      domerr = NaN;
  end
  varargout = {f, J, domerr};
end

function call_mcpgate()
  z = fresh(0);
  [status, time] = mcpgate(1, 1, z, 0, Inf, 'shifted_identity');
end
