% NEQMAT  Normal-equations matrix of a second-order-cone problem.
%
%   M = neqmat(A, AAT, x, z, blk)
%
%   A     real m-by-n matrix, full or sparse, m >= 1 and n >= 2. Its columns
%         are cut into consecutive column blocks A_k of n_k columns.
%   AAT   real m-by-(m*K) matrix, full or sparse: K square m-by-m blocks side
%         by side, block k standing for A_k*A_k' (formed by the caller, for
%         instance once per solve; it is not checked against A).
%   x, z  full real n-by-1 cone vectors, cut into blocks x_k and z_k of
%         lengths n_k.
%   blk   the block structure: a row or column vector of the K sizes n_k.
%         Each size is truncated toward zero, must be at least 1, and the
%         sizes add up to n.
%   M     full m-by-m matrix, the sum over the blocks of
%         A_k*inv(L(z_k))*L(x_k)*A_k', where for a block x = [x0; x1] the
%         arrow matrix is L(x) = [x0 x1'; x1 x0*eye(n_k-1)]. In a primal-dual
%         interior-point method M is the matrix of the normal equations.
%
%   A block with z0 = 0 or z0^2 = z1'*z1 gives Inf or NaN in M, and no error.
%
%   Ctrl-C: the oct-file (Octave's default build) stops a long call between
%   two of the blocks' matrix products and leaves nothing behind; the last
%   pass, which sums the blocks' terms into M, runs to its end. A MEX file
%   stops only when the call has returned.
%
%   Errors (the main ones; doc/commands.md's "Error messages" lists every
%   message in the order of the checks; in Octave the plain MEX build puts
%   "neqmat: " before each):
%     neqmat requires five input arguments.
%     neqmat requires one output argument.   (also when no output is taken)
%     neqmat: A is empty.
%     neqmat: vectors must have length at least two.
%     neqmat: x must a column vector.
%     neqmat: dimension of x is incompatible with size of A.
%     neqmat: x must be full.
%     neqmat: AAT has wrong dimensions.
%     neqmat: block structure is incompatible with length of x.
%
%   Example: a block of size 1 and a cone of size 2
%     A = [1 0 2; 0 1 1];  blk = [1 2];
%     x = [1; 2; 1];  z = [2; 5; 3];
%     AAT = [A(:, 1)*A(:, 1)', A(:, 2:3)*A(:, 2:3)'];
%     M = neqmat(A, AAT, x, z, blk)              % M = [2.25 0.75; 0.75 0.75]
%
%   See also JPROD, JQUOT, CONTENTS.

%!test  # the example above
%! A = [1 0 2; 0 1 1];  AAT = [A(:, 1)*A(:, 1)', A(:, 2:3)*A(:, 2:3)'];
%! assert (neqmat (A, AAT, [1; 2; 1], [2; 5; 3], [1 2]), [2.25 0.75; 0.75 0.75], 1e-15);

%!test  # blocks of 1, 3 and 2 against the formula, A and AAT full and sparse
%! A = [1 0 2 -1 0 3; 0 1 1 0 2 -1; 2 0 0 1 1 0];  blk = [1 3 2];
%! x = [1; 3; 1; -1; 2; 1];  z = [2; 4; -1; 2; 3; -1];
%! arrow = @(u) [u(1), u(2:end)'; u(2:end), u(1) * eye(numel (u) - 1)];
%! M = zeros (3);  AAT = [];  at = 0;
%! for k = 1:numel (blk)
%!   j = at + (1:blk(k));  at += blk(k);
%!   M += A(:, j) * (arrow (z(j)) \ arrow (x(j))) * A(:, j)';
%!   AAT = [AAT, A(:, j) * A(:, j)'];
%! end
%! assert (neqmat (A, AAT, x, z, blk), M, 1e-13);
%! assert (neqmat (sparse (A), sparse (AAT), x, z, blk), M, 1e-13);

%!error <one output argument> neqmat (eye (2), eye (2), [2; 1], [1; 0], 2)
%!error <AAT has wrong dimensions> M = neqmat (eye (2), eye (3), [2; 1], [1; 0], 2);
