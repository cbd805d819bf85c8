% HQUOT  Elementwise quotient of block-diagonal matrices.
%
%   R = hquot(A, Evsum, blk)
%
%   A, Evsum  real n-by-n matrices, both sparse or both full, block diagonal
%         with the diagonal blocks listed by blk.
%   blk   the block structure: a row or column vector of the sizes n_k of
%         the diagonal blocks, each truncated toward zero; at most n of them.
%   R     A./Evsum on the blocks:
%         - sparse A and Evsum: a sparse R that stores exactly the entries A
%           stores, each divided by Evsum's entry at the same position
%           (Evsum must store every entry of the diagonal blocks);
%         - full A and Evsum (at most one block): the full symmetric R whose
%           lower triangle is the quotient of the lower triangles; the entries
%           above the diagonal are not read.
%   A zero divisor gives Inf or NaN, and no error.
%
%   A sparse R keeps the pattern of A, stored zeros included: a quotient
%   that is 0 (a stored 0 of A, a division by Inf, an underflow) stays a
%   stored entry, so nnz(R) = nnz(A) and nnz counts those zeros too.
%
%   Ctrl-C takes effect only when hquot has returned, in every build: it
%   divides in one pass, with no matrix product to stop between.
%
%   Errors (the main ones; doc/commands.md's "Error messages" lists every
%   message in the order of the checks; in Octave the plain MEX build puts
%   "hquot: " before each):
%     hquot requires three input arguments.
%     hquot requires one output argument.
%     hquot: A must be square.
%     hquot: A and Evsum must have same dimension.
%     hquot: too many blocks.
%     hquot: A should be sparse
%     hquot: A and Evsum must be both full or both sparse
%     hquot: error! Evsum has a zero entry.
%
%   Example:
%     A = sparse([4 2 0; 2 6 0; 0 0 9]);  Evsum = sparse([2 4 0; 4 3 0; 0 0 3]);
%     R = hquot(A, Evsum, [2 1])           % R = [2 0.5 0; 0.5 2 0; 0 0 3]
%     R = hquot([1 7; 2 4], ones(2), 2)    % R = [1 2; 2 4]
%
%   See also CONGQUOT, CONTENTS.

%!test  # the examples above
%! A = sparse ([4 2 0; 2 6 0; 0 0 9]);  Evsum = sparse ([2 4 0; 4 3 0; 0 0 3]);
%! R = hquot (A, Evsum, [2 1]);
%! assert (issparse (R));
%! assert (R, sparse ([2 0.5 0; 0.5 2 0; 0 0 3]));
%! assert (hquot ([1 7; 2 4], ones (2), 2), [1 2; 2 4]);

%!test  # sparse: A's pattern kept, a zero quotient stays stored
%! R = hquot (sparse ([4 0; 1 9]), sparse ([Inf 5; 2 3]), 2);
%! assert (full (R), [0 0; 0.5 3]);
%! assert (nnz (R), 3);

%!test  # full: the lower triangles alone, mirrored; the upper ones are not read
%! R = hquot ([6 NaN NaN; 2 8 NaN; 3 4 10], [3 0 0; 1 4 0; 3 2 5], 3);
%! assert (R, [2 2 1; 2 2 2; 1 2 2]);

%!error <A and Evsum must be both full or both sparse> R = hquot (sparse ([4 0; 0 9]), [2 0; 0 3], [1 1]);
%!error <Evsum has a zero entry> R = hquot (sparse ([4 1; 0 9]), sparse ([2 0; 0 3]), 2);
