% JQUOT  Inverse Jordan product of second-order-cone vectors, block by block.
%
%   y = jquot(x, v, blk)
%
%   x, v  full real column vectors of the same length N >= 2.
%   blk   the block structure: a row or column vector of the sizes
%         n_1, ..., n_K of the consecutive blocks that x, v and y are cut
%         into. Each size is truncated toward zero, must be at least 1, and
%         the sizes add up to N.
%   y     full N-by-1 vector whose block k solves L(x_k)*y_k = v_k, with the
%         arrow matrix L(x) = [x0 x1'; x1 x0*eye(n-1)] of a block x = [x0; x1].
%         With g = x0^2 - x1'*x1:
%         y0 = (x0*v0 - x1'*v1)/g and y1 = v1/x0 + x1*(x1'*v1/x0 - v0)/g.
%         jquot(x, jprod(x, v, blk), blk) gives v back up to rounding.
%
%   A block with x0 = 0 or g = 0 (x0 = +-norm(x1)) is computed all the same:
%   its divisions give Inf or NaN, and no error is raised.
%
%   Ctrl-C: the oct-file (Octave's default build) stops a long call between
%   two of its matrix products and leaves nothing behind; a MEX file stops
%   only when the call has returned.
%
%   Errors (the main ones; doc/commands.md's "Error messages" lists every
%   message in the order of the checks; in Octave the plain MEX build puts
%   "jquot: " before each):
%     jquot requires three input arguments.
%     jquot requires one output argument.   (also when no output is taken)
%     jquot: x must be a column vector.
%     jquot: x must have length at least two.
%     jquot: x must be full.
%     jquot: x and v have incompatible lengths.
%     jquot: block structure is incompatible with length of x.
%     jquot: block sizes must be at least one.
%
%   Example:
%     y = jquot([2; 1; 1], [4; 3; 3], 3)              % y = [1; 1; 1]
%     y = jquot([4; 2; 1; 1], [8; 4; 3; 3], [1 3])    % y = [2; 1; 1; 1]
%
%   See also JPROD, NEQMAT, CONTENTS.

%!test  # the examples above
%! assert (jquot ([2; 1; 1], [4; 3; 3], 3), [1; 1; 1]);
%! assert (jquot ([4; 2; 1; 1], [8; 4; 3; 3], [1 3]), [2; 1; 1; 1]);

%!test  # blocks of 1, 2 and 4 against their arrow matrices, and the round trip with jprod
%! x = [2; 3; -1; 5; 1; -2; 3];  v = [-1; 2; 5; 1; -3; 2; 4];  blk = [1; 2; 4];
%! L = blkdiag (2, [3 -1; -1 3], [5 1 -2 3; 1 5 0 0; -2 0 5 0; 3 0 0 5]);
%! assert (jquot (x, v, blk), L \ v, 1e-14);
%! assert (jquot (x, jprod (x, v, blk), blk), v, 1e-14);

%!test  # a singular block gives Inf or NaN there, and no error; the other is unharmed
%! y = jquot ([1; 1; 4; 2], [1; 2; 8; 4], [2 2]);
%! assert (all (! isfinite (y(1:2))));
%! assert (y(3:4), [2; 0], 4 * eps);

%!error <one output argument> jquot ([2; 1; 1], [4; 3; 3], 3)
%!error <x and v have incompatible lengths> y = jquot ([2; 1; 1], [4; 3], 3);
