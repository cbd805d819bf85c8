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
%   Errors (the main ones; the README's "Error messages" table lists every
%   message in the order of the checks; Octave puts "hquot: " before it):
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
