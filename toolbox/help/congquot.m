% CONGQUOT  Blockwise congruence quotient: a Lyapunov solve in an eigenbasis.
%
%   Z = congquot(A, Q, Evsum, blk)
%
%   A, Q, Evsum  sparse real n-by-n block-diagonal matrices, with the
%         diagonal blocks A_k, Q_k and E_k listed by blk. Evsum must store
%         every entry of its diagonal blocks.
%   blk   the block structure: a row or column vector of K sizes n_k, each
%         truncated toward zero, with 2 <= K <= n.
%   Z     sparse n-by-n matrix with the pattern of Evsum, whose diagonal
%         block k is Q_k*((Q_k'*A_k*Q_k)./E_k')*Q_k'.
%
%   When Q_k is orthogonal and E_k(i, j) = lambda_i + lambda_j, Z_k solves
%   X_k*Z_k + Z_k*X_k = A_k with X_k = Q_k*diag(lambda)*Q_k': give congquot
%   the eigenvectors of a symmetric block-diagonal X in Q and the pairwise
%   sums of its eigenvalues in Evsum. A zero in Evsum gives Inf or NaN.
%
%   Z keeps the pattern of Evsum, stored zeros included: every entry of the
%   diagonal blocks is stored, also where its value is 0, so nnz(Z) is
%   sum(blk.^2) whatever the values (nonzeros(Z) lists those zeros too).
%
%   Ctrl-C: the oct-file (Octave's default build) stops a long call between
%   two of its matrix products or transposes and leaves nothing behind; a
%   MEX file stops only when the call has returned.
%
%   Errors (the main ones; doc/commands.md's "Error messages" lists every
%   message in the order of the checks; in Octave the plain MEX build puts
%   "congquot: " before each):
%     congquot requires four input arguments.
%     congquot requires one output argument.
%     congquot: A must be square.
%     congquot: A and Q must have same dimension.
%     congquot: A and Evsum must have same dimension.
%     congquot: multiple blocks required.
%     congquot: too many blocks.
%     congquot: block diagonal matrices must be sparse.
%     congquot: all blocks of Evsum must have nonzero entries.
%
%   Example: solve X*Z + Z*X = A for X = blkdiag([2 1; 1 2], 3)
%     [Q1, D1] = eig([2 1; 1 2]);  lambda = diag(D1);
%     Q = sparse(blkdiag(Q1, 1));
%     Evsum = sparse(blkdiag(lambda + lambda', 6));
%     A = sparse([4 3 0; 3 8 0; 0 0 6]);
%     Z = congquot(A, Q, Evsum, [2 1])       % Z = [1 0 0; 0 2 0; 0 0 1]
%
%   See also HQUOT, CONTENTS.

%!test  # the example above: Z solves X*Z + Z*X = A
%! X = blkdiag ([2 1; 1 2], 3);
%! [Q1, D1] = eig ([2 1; 1 2]);  lambda = diag (D1);
%! Evsum = sparse (blkdiag (lambda + lambda', 6));
%! A = sparse ([4 3 0; 3 8 0; 0 0 6]);
%! Z = congquot (A, sparse (blkdiag (Q1, 1)), Evsum, [2 1]);
%! assert (issparse (Z));
%! assert (full (Z), [1 0 0; 0 2 0; 0 0 1], 1e-14);
%! assert (X*Z + Z*X, A, 1e-13);

%!test  # Q = I, diagonal A: the zeros off the diagonal stay stored
%! Z = congquot (speye (3) * 6, speye (3), sparse ([2 3 0; 3 4 0; 0 0 6]), [2 1]);
%! assert (full (Z), diag ([3 1.5 1]));
%! assert (nnz (Z), 5);

%!test  # blocks of 2 and 3 against the formula: general Q_k, E_k not symmetric
%! Q = {[1 2; 0 1], [2 0 1; 1 1 0; 0 3 1]};
%! A = {[4 1; 2 3], [1 0 2; 3 1 1; 0 2 5]};
%! E = {[2 3; 5 7], [1 2 4; 3 5 6; 7 8 9]};
%! Z = cell (1, 2);
%! for k = 1:2
%!   Z{k} = Q{k} * ((Q{k}' * A{k} * Q{k}) ./ E{k}') * Q{k}';
%! end
%! got = congquot (sparse (blkdiag (A{:})), sparse (blkdiag (Q{:})), sparse (blkdiag (E{:})), [2 3]);
%! assert (full (got), blkdiag (Z{:}), 1e-12);

%!error <requires four input arguments> Z = congquot (speye (2), speye (2), speye (2));
%!error <multiple blocks required> Z = congquot (speye (2), speye (2), sparse (ones (2)), 2);
%!error <block diagonal matrices must be sparse> Z = congquot (eye (2), speye (2), speye (2), [1 1]);
