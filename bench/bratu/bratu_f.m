% [f, J, domerr] = bratu_f(u, flag): the Bratu function A u - 6 e^u of
% bratu_peer.m for mcpgate (A in the global BRATU_A), with its sparse
% Jacobian when flag is set.
function [f, J, domerr] = bratu_f(u, flag)
  global BRATU_A
  f = BRATU_A * u - 6 * exp(u);
  J = [];
  if nargin > 1 && flag
    J = BRATU_A - 6 * spdiags(exp(u), 0, numel(u), numel(u));
  end
  domerr = 0;
end
