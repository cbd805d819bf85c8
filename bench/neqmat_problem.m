% NEQMAT_PROBLEM  neqmat's arguments for a benchmark workload, and the
% vectorized Octave code a user would write for the same matrix.
%
%   [args, vec] = neqmat_problem ('blocks', m, p, nk, sparse)
%       p blocks of nk columns, A (m x p*nk) dense or sparse with three
%       random entries a column
%   [args, vec] = neqmat_problem ('density', m, p, nk, d)
%       p blocks of nk columns, A dense (d = 1) or sparse with a fraction d
%       of random entries (sprand)
%   [args, vec] = neqmat_problem ('portfolio', m, nl, cones)
%       a long-only portfolio: nl blocks of one and cones of the given sizes
%
% args holds neqmat's five arguments, vec computes the matrix by the closed
% form (neqmat_vectorized below).
function [args, vec] = neqmat_problem (kind, varargin)
  switch (kind)
    case 'blocks'
      [args, vec] = make_blocks (varargin{:});
    case 'density'
      [args, vec] = make_density (varargin{:});
    case 'portfolio'
      [args, vec] = make_portfolio (varargin{:});
    otherwise
      error ('neqmat_problem: unknown kind %s', kind);
  end
end

function [args, vec] = make_blocks (m, p, nk, sp)
  n = p * nk;
  A = random_columns (m, n, sp);
  blk = nk * ones (1, p);
  AAT = gram_blocks (A, blk);
  x = interior_cone (p, nk);
  z = interior_cone (p, nk);
  args = {A, AAT, x, z, blk};
  vec = @() neqmat_vectorized (A, AAT, x, z, blk);
end

function [args, vec] = make_density (m, p, nk, d)
  n = p * nk;
  if (d >= 1)
    A = 2 * rand (m, n) - 1;
  else
    A = sprand (m, n, d);
  end
  blk = nk * ones (1, p);
  AAT = gram_blocks (A, blk);
  x = interior_cone (p, nk);
  z = interior_cone (p, nk);
  args = {A, AAT, x, z, blk};
  vec = @() neqmat_vectorized (A, AAT, x, z, blk);
end

% Dense, or sparse with three random entries a column.
function A = random_columns (m, n, sp)
  if (sp)
    A = sparse (m, n);
    for e = 1:3
      A = A + sparse (randi (m, 1, n), 1:n, 2 * rand (1, n) - 1, m, n);
    end
  else
    A = 2 * rand (m, n) - 1;
  end
end

% [A_1*A_1', ..., A_p*A_p'].
function AAT = gram_blocks (A, blk)
  last = cumsum (blk);
  AAT = cell (1, numel (blk));
  for k = 1:numel (blk)
    Ak = A(:, last(k)-blk(k)+1:last(k));
    AAT{k} = Ak * Ak';
  end
  AAT = [AAT{:}];
end

% A long-only portfolio's normal matrix: nl nonnegative weights (blocks of
% one) in a sparse A_l with a budget row, and cones of the given sizes.
function [args, vec] = make_portfolio (m, nl, cones)
  Al = random_columns (m, nl, true);
  Al(1, :) = 1;
  Aq = random_columns (m, sum (cones), true);
  A = [Al, Aq];
  blk = [ones(1, nl), cones];
  AAT = gram_blocks (A, blk);
  x = [0.5 + rand(nl, 1); interior_cone(1, cones(1)); interior_cone(1, cones(2)); ...
       interior_cone(1, cones(3))];
  z = [0.5 + rand(nl, 1); interior_cone(1, cones(1)); interior_cone(1, cones(2)); ...
       interior_cone(1, cones(3))];
  args = {A, AAT, x, z, blk};
  q = nl+1:numel (x);
  Tq = AAT(:, nl*m+1:end);
  vec = @() full (Al * spdiags (x(1:nl) ./ z(1:nl), 0, nl, nl) * Al') + ...
            neqmat_vectorized (Aq, Tq, x(q), z(q), cones);
end

% The whole matrix at once from the same AAT: sum_k r_k*AAT_k + U*V' with
% U = [a0's, w_z's, w_x's] (m x 3p) and V the matching combinations
% [alpha beta gamma] of the same vectors, per block
% alpha = ((s r - t) eta) a0 + (s rho eta + rho) w_x - x0 eta w_z,
% beta = (rho eta t - x0 eta) a0 - eta w_x + r eta w_z, gamma = rho a0.
% The first term is one matrix-vector product over AAT as an m^2 x p
% matrix, the second one product of BLAS-3. The fastest form found: M +=
% in place, w_z and w_x from one product, and for sparse AAT the product
% with kron (r', speye (m)) instead of the reshape all took as long or
% longer (Octave 7.3, one thread).
function M = neqmat_vectorized (A, AAT, x, z, blk)
  m = size (A, 1);
  p = numel (blk);
  n = sum (blk);
  first = cumsum ([1, blk(1:end-1)]);
  id = repelem (1:p, blk)';
  xt = x;
  xt(first) = 0;
  zt = z;
  zt(first) = 0;
  z0 = z(first)';
  x0 = x(first)';
  sigma = accumarray (id, zt .^ 2)';
  tau = accumarray (id, zt .* xt)';
  rho = 1 ./ z0;
  eta = 1 ./ (z0 .^ 2 - sigma);
  r = x0 .* rho;
  A0 = full (A(:, first));
  WZ = full (A * sparse (1:n, id, zt, n, p));
  WX = full (A * sparse (1:n, id, xt, n, p));
  alpha = ((sigma .* r - tau) .* eta) .* A0 + (sigma .* rho .* eta + rho) .* WX - (x0 .* eta) .* WZ;
  beta = (rho .* eta .* tau - x0 .* eta) .* A0 - eta .* WX + (r .* eta) .* WZ;
  gamma = rho .* A0;
  M = reshape (reshape (AAT, m * m, p) * r', m, m);
  M = full (M) + [A0, WZ, WX] * [alpha, beta, gamma]';
end
