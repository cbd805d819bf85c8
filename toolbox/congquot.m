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
%   Errors (the main ones; the README's "Error messages" table lists every
%   message in the order of the checks; Octave puts "congquot: " before it):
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
