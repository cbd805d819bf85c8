% SOCPDENSE  Interior-point iterations of a small dense cone program.
%
%   r = socpdense(A, b, c, K, opts)
%   r = socpdense(A, b, c, K, opts, s)
%
%   Solves  minimize c'*x  subject to  A*x = b,  x in K  and its dual
%   maximize b'*y  subject to  z = c - A'*y in K*, in one call, for the
%   small dense problems where an interpreted iteration would cost more
%   than its arithmetic. socpsolve calls it; it can be called directly.
%
%   A     real full m-by-n matrix (n >= 1), b and c real full columns of
%         m and n entries, all finite.
%   K     [nf, nl, q_1, ..., q_p]: nf free variables, then nl nonnegative
%         ones, then second-order cones of sizes q_k >= 2, in that order
%         in x; the sizes add up to n.
%   s     [n_1, ..., n_r] (optional): semidefinite blocks of orders
%         n_k >= 1 after the cones, each the n_k^2 entries of its matrix
%         in column order; the sizes in K and the n_k^2 add up to n. Only
%         the symmetric parts of A's rows and of c meet a block, and x
%         and z are symmetric there.
%   opts  [tol, maxit]: the tolerance on the relative residuals and gap
%         (between 0 and 1) and the largest number of iterations (a
%         whole number up to 10000).
%   r     one column [x; y; z; info; history]:
%           x, y, z  n, m and n entries, in the given units: the solution,
%                    or the certificate that the status names (as in
%                    socpsolve; NaN where there is none);
%           info     12 entries: status (0 solved, 1 primal infeasible,
%                    2 dual infeasible, 3 iteration limit, 4 numerical
%                    problems, 5 the first normal matrix A*A' is singular
%                    or nearly so: dependent rows, nothing computed),
%                    iterations, pres, dres, gap, relgap, pinfres,
%                    dinfres, seconds forming and factoring the normal
%                    matrix, seconds solving, tau and kappa;
%           history  8 entries per iteration from iteration 0: its
%                    number, the primal and dual objectives, gap, pres,
%                    dres, kappa/tau and the step taken (NaN at 0).
%
%   The method: the homogeneous self-dual embedding with Nesterov-Todd
%   scaling and Mehrotra's predictor-corrector, on the problem with its
%   rows and columns equilibrated; every Newton system reduced to the
%   normal equations A*W^2*A' (the free columns weighted by 1e8), a
%   dense Cholesky factorization, and iterative refinement on the whole
%   system. Each iteration costs about m^2*n/2 + m^3/6 multiplications,
%   done in plain loops, so every build gives the same bits. On a
%   semidefinite block the scaling R with R'*Z*R = inv(R)*X*inv(R)' =
%   diag(lambda) comes from Cholesky factors and an eigendecomposition of
%   its own; the block's part of the normal matrix is formed from the
%   entries of A's rows in it, so rows with few entries cost little; an
%   iteration costs some 50*n_k^3 more for each block.
%
%   Ctrl-C: the embedded builds stop the call at the next iteration, or
%   between a semidefinite block's long steps, and assign nothing; the
%   plain MEX build takes it when socpdense returns. socpsolve gives it
%   only problems whose iterations take milliseconds.
%
%   Errors (the main ones; the README's "Error messages" table lists every
%   message in the order of the checks; in Octave the plain MEX build puts
%   "socpdense: " before each):
%     socpdense requires five or six input arguments.
%     socpdense requires one output argument.
%     socpdense: A must be a real full double matrix.
%     socpdense: K must hold nonnegative whole numbers.
%     socpdense: the sizes in K must add up to size(A, 2).
%     socpdense: the orders in s must be whole numbers of at least one.
%     socpdense: A, b and c must be finite.
%
%   Example: the least x(1) >= norm(x(2:3)) with x(2) + x(3) = 2
%     r = socpdense([0 1 1], 2, [1; 0; 0], [0 0 3], [1e-8 100]);
%     status = r(8)                          % status = 0
%     x = round(1e6 * r(1:3)') / 1e6         % x = [1.414214 1 1]
%     y = round(1e6 * r(4)) / 1e6            % y = 0.707107
%
%   See also SOCPSOLVE.

%!test  # the example above, and its layout: one history row per iteration
%! r = socpdense ([0 1 1], 2, [1; 0; 0], [0 0 3], [1e-8 100]);
%! assert (r(8), 0);
%! assert (r(1:4), [sqrt(2); 1; 1; 1 / sqrt(2)], 1e-7);
%! assert (numel (r), 7 + 12 + 8 * (r(9) + 1));
%! assert (r(end - 7), r(9));

%!test  # a certificate of primal infeasibility: x >= 0, x1 + x2 = -1
%! r = socpdense ([1 1], -1, [1; 1], [0 2], [1e-8 100]);
%! assert (r(6), 1);
%! assert (-r(3), 1, 1e-9);
%! assert (r(4:5), -[1; 1] * r(3), 1e-9);

%!test  # a semidefinite block: min trace(C*X) with trace(X) = 1 is C's least eigenvalue
%! r = socpdense ([1 0 0 1], 1, [2; 1; 1; 2], [0 0], [1e-9 100], 2);
%! assert (r(10), 0);
%! assert (r(1:4), [0.5; -0.5; -0.5; 0.5], 1e-6);
%! assert (r(5), 1, 1e-8);
%! assert (r(6:9), [1; 1; 1; 1], 1e-6);   # z = C - y*I

%!error <one output argument> socpdense ([0 1 1], 2, [1; 0; 0], [0 0 3], [1e-8 100])
%!error <K must hold nonnegative whole numbers> r = socpdense ([0 1 1], 2, [1; 0; 0], [0 0.5 2.5], [1e-8 100]);
%!error <the sizes in K must add up> r = socpdense ([0 1 1], 2, [1; 0; 0], [0 0 2], [1e-8 100]);
%!error <the squares of s must add up> r = socpdense ([1 0 0 1], 1, [2; 1; 1; 2], [0 1], [1e-8 100], 2);
