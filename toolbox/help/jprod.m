% JPROD  Jordan product of second-order-cone vectors, block by block.
%
%   y = jprod(x, v, blk)
%
%   x, v  full real column vectors of the same length N >= 2.
%   blk   the block structure: a row or column vector of the sizes
%         n_1, ..., n_K of the consecutive blocks that x, v and y are cut
%         into. Each size is truncated toward zero, must be at least 1, and
%         the sizes add up to N.
%   y     full N-by-1 vector whose block k is y_k = L(x_k)*v_k. For a block
%         x = [x0; x1] (first entry x0, the others x1) the arrow matrix is
%         L(x) = [x0 x1'; x1 x0*eye(n-1)], so that
%         y0 = x0*v0 + x1'*v1 and y1 = x0*v1 + v0*x1.
%
%   There are no numeric checks: Inf and NaN pass through IEEE arithmetic.
%
%   Ctrl-C: the oct-file (Octave's default build) stops a long call between
%   two of its matrix products and leaves nothing behind; a MEX file stops
%   only when the call has returned.
%
%   Errors (the main ones; doc/commands.md's "Error messages" lists every
%   message in the order of the checks; in Octave the plain MEX build puts
%   "jprod: " before each):
%     jprod requires three input arguments.
%     jprod requires one output argument.   (also when no output is taken)
%     jprod: x must be a column vector.
%     jprod: x must have length at least two.
%     jprod: x must be full.
%     jprod: x and v have incompatible lengths.
%     jprod: block structure is incompatible with length of x.
%     jprod: block sizes must be at least one.
%
%   Example:
%     y = jprod([3; 1; 2], [1; 2; 3], 3)          % y = [11; 7; 11]
%     y = jprod([2; 3; 1], [5; 1; 4], [1 2])      % y = [10; 7; 13]
%
%   See also JQUOT, NEQMAT, CONTENTS.

%!test  # the examples above
%! assert (jprod ([3; 1; 2], [1; 2; 3], 3), [11; 7; 11]);
%! assert (jprod ([2; 3; 1], [5; 1; 4], [1 2]), [10; 7; 13]);

%!test  # blocks of 1, 2 and 4 against their arrow matrices; blk a column, sizes truncated
%! x = [2; 3; -1; 4; 1; -2; 3];  v = [-1; 2; 5; 1; -3; 2; 4];
%! L = blkdiag (2, [3 -1; -1 3], [4 1 -2 3; 1 4 0 0; -2 0 4 0; 3 0 0 4]);
%! assert (jprod (x, v, [1.9; 2; 4.5]), L * v);

%!error <one output argument> jprod ([3; 1; 2], [1; 2; 3], 3)
%!error <x must be full> y = jprod (sparse ([3; 1; 2]), [1; 2; 3], 3);
%!error <block structure is incompatible with length of x> y = jprod ([3; 1; 2], [1; 2; 3], [1 1]);
