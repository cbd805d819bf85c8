function x = blockvec (M, blk)
% BLOCKVEC  The diagonal blocks of a matrix, one vector.
%
%   x = blockvec(M, blk)
%
%   M     real matrix (full or sparse) of order sum(blk).
%   blk   the orders n_k of its diagonal blocks (positive integers), a row
%         or a column.
%   x     full column of sum(blk.^2) entries: the diagonal blocks of M one
%         after another, each in column order; entries of M outside the
%         blocks are not read.
%
%   blockmat(x, blk) gives the block-diagonal part of M back.
%
%   Example:
%     x = blockvec([1 3 9; 2 4 9; 9 9 5], [2 1])'   % x = [1 2 3 4 5]
%
%   See also BLOCKMAT, BLOCKEIG.
  if (nargin ~= 2)
    error ('blockvec: M and blk are required.');
  end
  if (~isnumeric (blk) || ~isreal (blk) || ~isvector (blk) || any (blk < 1) ...
      || any (blk ~= fix (blk)))
    error ('blockvec: blk must be a vector of positive integers.');
  end
  blk = double (blk(:));
  n = sum (blk);
  if (~isnumeric (M) || ndims (M) ~= 2 || any (size (M) ~= [n, n]))
    error ('blockvec: M must be a square matrix of order sum(blk).');
  end
  first = cumsum ([1; blk(1:end-1)]);
  parts = cell (numel (blk), 1);
  for k = 1:numel (blk)
    j = first(k):first(k) + blk(k) - 1;
    parts{k} = reshape (full (M(j, j)), [], 1);
  end
  x = vertcat (zeros (0, 1), parts{:});
end

%!test  # entries outside the blocks are not read; full and sparse alike
%! M = magic (5);
%! x = blockvec (M, [2 3]);
%! assert (x, [17; 23; 24; 5; 13; 19; 25; 20; 21; 2; 22; 3; 9]);
%! assert (blockvec (sparse (M), [2 3]), x);
%!error <M must be a square matrix of order sum\(blk\)> blockvec (eye (3), [2 2])
