function [x, y, info] = conesolve (A, b, c, K, opts)
% CONESOLVE  Solve a cone program: linear, second-order and semidefinite cones.
%
%   [x, y, info] = conesolve(A, b, c, K)
%   [x, y, info] = conesolve(A, b, c, K, opts)
%
%   Solves  minimize c'*x  subject to  A*x = b,  x in K  and its dual
%   maximize b'*y  subject to  z = c - A'*y in K*, where K is given by
%   K.f (free variables), K.l (nonnegative ones), K.q (second-order cone
%   sizes) and K.s (orders of semidefinite blocks, each held in x as its
%   matrix in column order), in that order in x. The one entry point for
%   every cone the toolbox solves: the method, the options and the info
%   fields are those of socpsolve (help socpsolve), which solves the same
%   problems under the name it had before semidefinite blocks came; the
%   messages here name conesolve (the iteration table's first and last
%   lines still name socpsolve).
%
%   Example: the Lovasz theta of the 5-cycle, max <J, X> with trace(X) = 1,
%   X = 0 on the edges, X positive semidefinite: sqrt(5)
%     n = 5;  E = [1 2; 2 3; 3 4; 4 5; 5 1];
%     A = sparse(1 + size(E, 1), n^2);  A(1, :) = reshape(eye(n), 1, []);
%     for e = 1:size(E, 1), A(1 + e, [E(e,1) + n*(E(e,2)-1), E(e,2) + n*(E(e,1)-1)]) = 1; end
%     b = [1; zeros(size(E, 1), 1)];  c = -ones(n^2, 1);
%     [x, y, info] = conesolve(A, b, c, struct('s', n), struct('verbose', false));
%     theta = round(-1e8 * info.pobj) / 1e8     % theta = 2.23606798
%
%   See also SOCPSOLVE, BLOCKEIG, BLOCKMAT, BLOCKVEC.
  if (nargin < 4)
    error ('conesolve: A, b, c and K are required.');
  end
  if (nargin < 5)
    opts = struct ();
  end
  try
    [x, y, info] = socpsolve (A, b, c, K, opts);
  catch err
    message = err.message;
    if (strncmp (message, 'socpsolve: ', 11))
      message = ['conesolve: ' message(12:end)];
    end
    rethrow (struct ('message', message, 'identifier', err.identifier, 'stack', err.stack));
  end
end

%!test  # the example above
%! n = 5;  E = [1 2; 2 3; 3 4; 4 5; 5 1];
%! A = sparse (1 + rows (E), n^2);  A(1, :) = reshape (eye (n), 1, []);
%! for e = 1:rows (E)
%!   A(1 + e, [E(e,1) + n*(E(e,2)-1), E(e,2) + n*(E(e,1)-1)]) = 1;
%! end
%! [x, y, info] = conesolve (A, [1; zeros(5, 1)], -ones (25, 1), struct ('s', n), struct ('verbose', false));
%! assert (info.status, 'solved');
%! assert (-info.pobj, sqrt (5), 1e-7);
%!error <conesolve: K.s must be a vector of positive integers> conesolve (1, 1, 1, struct ('s', 0.5))
%!error <conesolve: A, b, c and K are required> conesolve (1, 1, 1)
