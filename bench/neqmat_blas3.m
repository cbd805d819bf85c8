function neqmat_blas3 (runs)
  % NEQMAT_BLAS3  The two forms of socpsolve's dense path for the cones'
  % part of its normal matrix, sum_k A_k*W_k^2*A_k', on the same data:
  % neqmat (A, AAT, rho2.*w, J*w, blk), with the blocks A_k*A_k' formed
  % once beforehand (as socpsolve does once per solve), against the
  % diagonal-plus-rank-one form by BLAS-3 products that socpsolve takes
  % otherwise, A*((-rho2.*J)*A') + U*U'. Dense A, interleaved runs, medians.
  %
  %   OPENBLAS_NUM_THREADS=1 CONEKERNELS_THREADS=1 scripts/octave.sh --eval \
  %     "addpath('build/octave'); addpath('bench'); neqmat_blas3 (5)"
  if (nargin < 1)
    runs = 5;
  end
  rand ('seed', 1);
  fprintf ('| m | cones x size | neqmat | BLAS-3 | ratio |\n|---|---|---|---|---|\n');
  worst = 0;
  for c = {[500 1 600], [500 5 100], [500 20 30], [500 50 10], [500 150 3], ...
           [1000 1 1000], [1000 10 50], [1000 100 5], [1000 300 3]}
    m = c{1}(1);
    p = c{1}(2);
    nk = c{1}(3);
    n = p * nk;
    A = 2 * rand (m, n) - 1;
    blk = nk * ones (1, p);
    bid = kron ((1:p)', ones (nk, 1));
    first = false (n, 1);
    first(1:nk:n) = true;
    % The scaling points, w'*J*w = 1, and their factors.
    w = 2 * rand (n, 1) - 1;
    tails = accumarray (bid, w .^ 2 .* ~first);
    w(first) = sqrt (1 + tails);
    rho2 = 0.5 + rand (p, 1);
    jsg = ones (n, 1) - 2 * ~first;
    AAT = cell (1, p);
    for k = 1:p
      Ak = A(:, (k-1)*nk+1:k*nk);
      AAT{k} = Ak * Ak';
    end
    AAT = [AAT{:}];
    x = rho2(bid) .* w;
    z = jsg .* w;
    form = @() blas3 (A, rho2(bid), jsg, w, bid, n, p);
    M1 = neqmat (A, AAT, x, z, blk);
    M2 = form ();
    worst = max (worst, max (abs (M1(:) - M2(:))) / max (abs (M2(:))));
    t = zeros (runs, 2);
    for r = 1:runs
      t(r, 1) = timed (@() neqmat (A, AAT, x, z, blk));
      t(r, 2) = timed (form);
    end
    med = median (t, 1);
    fprintf ('| %d | %d x %d | %.1f ms | %.1f ms | %.2f |\n', m, p, nk, 1e3 * med, med(1) / med(2));
  end
  fprintf ('(medians of %d interleaved runs; the two results differ by at most %.0e of the largest entry)\n', ...
           runs, worst);
end

function M = blas3 (A, r2, jsg, w, bid, n, p)
  U = A * sparse (1:n, bid, sqrt (2 * r2) .* w, n, p);
  M = A * ((-r2 .* jsg) .* A') + U * U';
end
