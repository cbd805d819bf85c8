function [x, y, info] = conesolve (A, b, c, K, opts)
% CONESOLVE  Solve a cone program: free, linear, second-order, rotated
% second-order and semidefinite cones.
%
%   [x, y, info] = conesolve(A, b, c, K)
%   [x, y, info] = conesolve(A, b, c, K, opts)
%
%   Solves the primal-dual pair
%     minimize   c'*x  subject to  A*x = b,  x in K
%     maximize   b'*y  subject to  z = c - A'*y in K*
%   A is a real m-by-n matrix, full or sparse (m, n >= 1), b and c real
%   vectors of m and n entries, all finite. K is a struct; a missing or
%   empty field counts as none, and the parts come in x in this order:
%     K.f  the number of free variables (their z is 0)
%     K.l  the number of nonnegative variables
%     K.q  sizes of second-order cones: a block [x0; x1] with x0 >= norm(x1)
%     K.r  sizes (at least 2) of rotated second-order cones: a block
%          [x0; x1; x2] with 2*x0*x1 >= norm(x2)^2, x0, x1 >= 0
%     K.s  orders of semidefinite blocks, each held in x as the n_k^2
%          entries of its matrix in column order (only the symmetric parts
%          of A's rows and of c count there)
%   with K.f + K.l + sum(K.q) + sum(K.r) + sum(K.s.^2) = n.
%
%   opts  optional struct, any field may be missing:
%     tol             relative residuals and gap of 'solved' (1e-8)
%     tol_inaccurate  the same for the reduced-accuracy statuses (1e-5)
%     maxit           largest number of iterations (100)
%     maxtime         seconds at most (Inf); the best iterate then
%     verbose         print an iteration table (true)
%     threads         at most this many threads for the BLAS's dense
%                     products during the solve (0, the default: as the
%                     process has it)
%     path            'auto' (default): the linear systems chosen from
%                     A's structure; 'dense': the dense normal equations;
%                     'sparse': the sparse quasi-definite KKT matrix (no
%                     K.s); 'kkt' and 'socpdense' are taken as 'dense'
%     normal          'auto' (default) or 'primal'; 'dual' solves the
%                     Lagrange dual of a problem in slack form (every column
%                     after the free ones a slack of a row of its own)
%
%   info fields: status, iter, pobj and dobj (c'*x and b'*y), the stopping
%   tests' measures (on the problem with its rows and columns equilibrated
%   and b and c at unit norm, and on the data given; help coneipm, and
%   doc/solver.md of the source tree): prel ~ norm(A*x-b)/(norm(b) +
%   norm(A)*norm(x)), drel ~ norm(A'*y+z-c)/(norm(c) + norm(A)*norm(y)),
%   gaprel ~ |c'*x-b'*y|/(1 + |c'*x| + |b'*y|); pinfres and dinfres, the
%   same for the certificates (norm(A'*y+z)*norm(b)/(norm(A)*b'*y) and
%   norm(A*x)*norm(c)/(norm(A)*(-c'*x))); pres, dres (residuals
%   over max(1, norm(b)) and max(1, norm(c))), gap (x'*z) and relgap;
%   primal_error, dual_error and gap_error (the residuals over 1 + norm(b),
%   1 + norm(c) and the gap over 1 + |c'*x| + |b'*y|); time, factor_time
%   and solve_time (seconds); z (the dual slack); path and normal (what
%   was used); dependent (rows of A found to be combinations of the others
%   and dropped: their y is 0). A measure that means nothing for the
%   status is NaN: pinfres and dinfres under 'solved' and 'solved
%   inaccurate', every measure but the certificate's own (pinfres or
%   dinfres) under the infeasibility statuses; on the sparse path prel,
%   drel and gaprel too.
%
%   Statuses, and what x, y and z hold:
%     'solved'               the tests hold at tol: the solution
%     'solved inaccurate'    the solve stalled or met numerical trouble,
%                            and the best iterate met passes at
%                            tol_inaccurate: that iterate
%     'primal infeasible'    y, z a certificate: b'*y = 1, z = -A'*y in K*
%                            (up to pinfres); x NaN; pobj = dobj = Inf
%     'primal infeasible inaccurate'  the same at tol_inaccurate
%     'dual infeasible'      x a certificate that the primal is unbounded:
%                            c'*x = -1, A*x = 0 (up to dinfres), x in K;
%                            y, z NaN; pobj = dobj = -Inf
%     'dual infeasible inaccurate'    the same at tol_inaccurate
%     'iteration limit', 'time limit'  the best iterate met
%     'numerical problems'   neither tolerance holds: the best iterate met
%   A positive scaling of A, b or c, of a row of A with its entry of b,
%   or of a column of A (a cone block's columns together) with its entries
%   of c changes no status.
%
%   The method (help coneipm): the homogeneous self-dual embedding with
%   Nesterov-Todd scaling and Mehrotra's predictor-corrector, compiled.
%   socpsolve is the same solver under the name it had before; the
%   messages here name conesolve.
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
%   See also SOCPSOLVE, CONEIPM, BLOCKEIG, BLOCKMAT, BLOCKVEC, READ_CBF.
  if (nargin < 4)
    error ('conekernels:conesolve:arguments', 'conesolve: A, b, c and K are required.');
  end
  if (nargin < 5)
    opts = struct ();
  end
  % (another class, or an array of more than two dimensions: socpsolve's
  % checks and messages)
  if (~isa (A, 'double') || ~isa (b, 'double') || ~isa (c, 'double') || ndims (A) > 2 ...
      || ndims (b) > 2 || ndims (c) > 2 ...
      || (isstruct (K) && numel (K) == 1 && any (cellfun ('ndims', struct2cell (K)) > 2)))
    % logical and other numeric data as double, and arrays of more than
    % two dimensions refused
    [x, y, info] = socpsolve (A, b, c, K, opts, 'conesolve');
    return;
  end
  try
    [x, y, z, info] = coneipm (A, b, c, K, opts, 'conesolve');
  catch err
    % the plain MEX build puts the command's name before its message
    if (strncmp (err.message, 'coneipm: ', 9))
      err = struct ('message', err.message(10:end), 'identifier', err.identifier, 'stack', err.stack);
    end
    rethrow (err);
  end
  info.z = z;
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
