% [f, J] = bratu_fs(u): the Bratu function of bratu_peer.m for fsolve,
% with its sparse Jacobian when asked for.
function [f, J] = bratu_fs(u)
  global BRATU_A
  f = BRATU_A * u - 6 * exp(u);
  if nargout > 1
    J = BRATU_A - 6 * spdiags(exp(u), 0, numel(u), numel(u));
  end
end
