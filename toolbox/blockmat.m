function M = blockmat (x, blk)
% BLOCKMAT  The block-diagonal matrix whose blocks a vector holds.
%
%   M = blockmat(x, blk)
%
%   x     real vector of sum(blk.^2) entries: the matrices of the blocks one
%         after another, each in column order (how a solver's x holds
%         semidefinite blocks).
%   blk   the orders n_k of the blocks (positive integers), a row or a
%         column.
%   M     sparse block-diagonal matrix of order sum(blk) with those blocks
%         (zeros of x are not stored).
%
%   blockvec(M, blk) gives x back.
%
%   Example:
%     M = full(blockmat([1; 2; 3; 4; 5], [2 1]))   % M = [1 3 0; 2 4 0; 0 0 5]
%
%   See also BLOCKVEC, BLOCKEIG.
  if (nargin ~= 2)
    error ('blockmat: x and blk are required.');
  end
  if (~isnumeric (blk) || ~isreal (blk) || ~isvector (blk) || any (blk < 1) ...
      || any (blk ~= fix (blk)))
    error ('blockmat: blk must be a vector of positive integers.');
  end
  blk = double (blk(:));
  if (~isnumeric (x) || ~(isvector (x) || isempty (x)) || numel (x) ~= sum (blk .^ 2))
    error ('blockmat: x must be a vector of sum(blk.^2) entries.');
  end
  n = sum (blk);
  first = cumsum ([1; blk(1:end-1)]);
  p = numel (blk);
  i = cell (p, 1);
  j = i;
  for k = 1:p
    [jj, ii] = meshgrid (1:blk(k));
    i{k} = first(k) - 1 + ii(:);
    j{k} = first(k) - 1 + jj(:);
  end
  M = sparse (vertcat (i{:}), vertcat (j{:}), double (x(:)), n, n);
end

%!test  # blockvec takes it back, blocks of 1 included
%! x = (1:26)';
%! M = blockmat (x, [3; 1; 4]);
%! assert (issparse (M) && size (M, 1) == 8);
%! assert (full (M(4, 4)), 10);
%! assert (blockvec (M, [3 1 4]), x);
%!error <x must be a vector of sum\(blk.\^2\) entries> blockmat (1:4, [1 1])
%!error <blk must be a vector of positive integers> blockmat (1:4, 2.5)
