% CONEIPM  The cone solver's method in one compiled call.
%
%   [x, y, z, info] = coneipm(A, b, c, K)
%   [x, y, z, info] = coneipm(A, b, c, K, opts)
%   [x, y, z, info] = coneipm(A, b, c, K, opts, name)
%
%   Solves  minimize c'*x  subject to  A*x = b,  x in K  and its dual
%   maximize b'*y  subject to  z = c - A'*y in K*. conesolve and socpsolve
%   make this call (help conesolve for the problem, the cones, the
%   options, the statuses and the fields of info); it makes every check
%   of the arguments, and name (a row of characters, default 'coneipm')
%   is the name its messages and its printed table carry. A is double,
%   full or sparse; b and c double vectors.
%
%   The method is the homogeneous self-dual embedding with Nesterov-Todd
%   scaling and Mehrotra's predictor-corrector, on the problem with its
%   rows and columns equilibrated and b and c scaled to unit norm; each
%   Newton system is solved on one of two paths and refined on the whole
%   system: the dense normal equations A*W'*W*A' (free columns weighted
%   by 1e8), formed by one symmetric product of the scaled columns and
%   factored by Cholesky (the BLAS and LAPACK of the host), or, for sparse
%   A without semidefinite blocks where its factor is cheaper (and with
%   opts.path 'sparse'), the sparse quasi-definite KKT matrix factored by
%   the solver's own sparse LDL' with a minimum-degree order.
%
%   Ctrl-C: the oct-file build stops the call between the steps of an
%   iteration (within a LAPACK call's time) and assigns nothing; the MEX
%   builds cannot be interrupted during a call (use opts.maxtime).
%
%   Errors (the main ones; tests/cases/coneipm.cases has every check in
%   its order; each message begins with name, and in Octave the plain MEX
%   build puts "coneipm: " before each):
%     coneipm: A, b, c and K are required.
%     coneipm: at most four outputs are returned.
%     coneipm: A must be a real matrix.
%     coneipm: K must be a struct with fields f, l, q, r and s.
%     coneipm: unknown option 'NAME'.
%
%   Example:
%     [x, y, z, info] = coneipm ([0 1 1], 2, [1; 0; 0], struct ('q', 3), struct ('verbose', false));
%     status = info.status                   % status = 'solved'
%     err = norm (x - [sqrt(2); 1; 1]) < 1e-6    % err = 1
%
%   See also CONESOLVE, SOCPSOLVE.

%!test
%! [x, y, z, info] = coneipm ([0 1 1], 2, [1; 0; 0], struct ('q', 3), struct ('verbose', false));
%! assert (info.status, 'solved');
%! assert (x, [sqrt(2); 1; 1], 1e-7);
%! assert (z, [1; 0; 0] - [0; 1; 1] * y, 1e-12);
%!test  # a rotated cone: min x0 + x1 with 2*x0*x1 >= 1
%! [x, y, z, info] = coneipm ([0 0 1], 1, [1; 1; 0], struct ('r', 3), struct ('verbose', false));
%! assert (info.status, 'solved');
%! assert (info.pobj, sqrt (2), 1e-8);
%!error <coneipm: K.r must be a vector of integers of at least 2> coneipm (1, 1, 1, struct ('r', 1))
%!error <myname: K.q must be a vector of positive integers> coneipm (1, 1, 1, struct ('q', 0.5), [], 'myname')
