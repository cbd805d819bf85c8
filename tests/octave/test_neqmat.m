function test_neqmat (cases_dir, flavour)
  % neqmat against Octave's own arithmetic with explicit arrow matrices,
  % sum_k A_k * (L(z_k) \ L(x_k)) * A_k', for random interior x and z, in
  % every storage of A and AAT; then supplied AAT blocks that are not
  % A_k*A_k', where the result follows r_k*AAT_k, and x = z; then the bits
  % against the eight term-by-term passes written with Octave's own
  % products, at several thread counts. The embedded builds make their host
  % products themselves, whose sums may be ordered otherwise than Octave's
  % (their bits against the eight passes with the same products are the
  % substitute host's unit tests): there the passes agree up to rounding.
  % The twins in the substitute host: NeqmatValues in
  % tests/unit/neqmat_test.cpp and NeqmatBits in tests/unit/neqmat_bits_test.cpp.
  rand ("seed", 17); randn ("seed", 17);
  t = tally ();
  structures = {[1 1], [2], [5], [1 4 1 2], [3 1 1 6 2], ones(1, 7), [7 7]};
  for m = [1 3 8]
    for s = 1:numel (structures)
      blk = structures{s};
      [A, AAT, x, z] = problem (m, blk);
      want = reference (A, AAT, x, z, blk);
      for storage = 0:3
        [ok, why] = agrees (m, blk, A, AAT, x, z, storage, want);
        t = tally (t, ok, sprintf ("m=%d blk=%s storage=%d: %s", ...
                                  m, mat2str (blk), storage, why));
      end
    end
  end
  for s = 1:numel (structures)
    blk = structures{s};
    m = 5;
    [A, AAT, x, z] = problem (m, blk);
    AAT = 3 * randn (size (AAT));  % neither symmetric nor a Gram matrix
    want = reference (A, AAT, x, z, blk);
    blocksum = zeros (m);
    for k = 1:numel (blk)
      blocksum += AAT(:, (k-1)*m+1:k*m);
    end
    for storage = 0:3
      [ok, why] = agrees (m, blk, A, AAT, x, z, storage, want);
      t = tally (t, ok, sprintf ("supplied AAT blk=%s storage=%d: %s", ...
                                mat2str (blk), storage, why));
      [ok, why] = agrees (m, blk, A, AAT, z, z, storage, blocksum);
      t = tally (t, ok, sprintf ("x = z blk=%s storage=%d: %s", ...
                                mat2str (blk), storage, why));
    end
  end
  t = bit_cases (t, strcmp (flavour, 'octave-mex'));
  tally (t, "test_neqmat");
end

% Random A with gaps (so that sparse storage leaves entries out), x and z
% strictly inside the cone, AAT_k = A_k*A_k'.
function [A, AAT, x, z] = problem (m, blk)
  n = sum (blk);
  A = 2 * (rand (m, n) - 0.5);
  A(abs (A) < 0.33) = 0;
  x = interior (blk);
  z = interior (blk);
  AAT = zeros (m, m * numel (blk));
  s = 0;
  for k = 1:numel (blk)
    Ak = A(:, s+1:s+blk(k));
    AAT(:, (k-1)*m+1:k*m) = Ak * Ak';
    s += blk(k);
  end
end

function v = interior (blk)
  v = [];
  for nk = blk
    tail = 2 * (rand (nk - 1, 1) - 0.5);
    v = [v; norm(tail) + 0.5 + 2 * rand(); tail];
  end
end

% The eight-term value for any AAT: the arrow-matrix product plus
% r_k*(AAT_k - A_k*A_k').
function M = reference (A, AAT, x, z, blk)
  m = rows (A);
  M = zeros (m);
  s = 0;
  for k = 1:numel (blk)
    idx = s+1:s+blk(k);
    Ak = A(:, idx);
    r = x(idx(1)) / z(idx(1));
    M += Ak * (arrow_matrix (z(idx)) \ arrow_matrix (x(idx))) * Ak' + r * (AAT(:, (k-1)*m+1:k*m) - Ak * Ak');
    s += blk(k);
  end
end

function [ok, why] = agrees (m, blk, A, AAT, x, z, storage, want)
  ok = false; why = '';
  if (bitand (storage, 1))
    A = sparse (A);
  end
  if (bitand (storage, 2))
    AAT = sparse (AAT);
  end
  try
    got = neqmat (A, AAT, x, z, blk);
  catch err
    why = err.message;
    return;
  end
  if (! isequal (size (got), [m m]) || issparse (got) || ! isreal (got))
    why = 'not a dense real m x m result';
    return;
  end
  tol = 1e-12 * (1 + max (abs (want(:))));
  err = max (abs (got(:) - want(:)));
  ok = err <= tol;
  if (! ok)
    why = sprintf ('largest difference %g', err);
  end
end

% Random A and AAT (NaN, Inf and -0 sprinkled in where asked), interior x and
% z with the given edits, compared bit for bit (NaN for NaN) with the eight
% passes in every storage and at 1, 2, 7 and the default number of threads.
function t = bit_cases (t, bits)
  % m, block sizes, specials, edits {block, what}
  cases = {
    1,  [1 1],        false, {};
    3,  [1 4 1],      true,  {};
    13, [1 9 1 1 2],  false, {4, 'negative x0'};
    17, [3 1 1 6],    true,  {2, 'huge z0'};
    20, [1 1 1 12 1], false, {1, 'huge a0'};
    21, [4 1 3],      false, {1, 'zero z0'};
    37, [5 1 2],      false, {1, 'boundary'};
    70, [20 1 1 1 3], true,  {};
    % Blocks nonzero in few rows of A (kept compact), beside full ones.
    30, [3 1 4 2],    false, {1, 'few rows'; 2, 'few rows'; 3, 'few rows'};
    41, [6 1 5 2],    true,  {1, 'huge a0'; 1, 'few rows'; 2, 'no rows'; 3, 'few rows'};
  };
  for c = 1:rows (cases)
    [m, blk, specials, edits] = cases{c, :};
    [A, AAT, x, z] = bit_problem (m, blk, specials, edits);
    for storage = 0:3
      As = A; Ts = AAT;
      if (bitand (storage, 1)) As = sparse (A); end
      if (bitand (storage, 2)) Ts = sparse (AAT); end
      want = eight_passes (As, Ts, x, z, blk);
      for threads = {'1', '2', '7', ''}
        setenv ('CONEKERNELS_THREADS', threads{1});
        got = neqmat (As, Ts, x, z, blk);
        t = tally (t, same_values (got, want, bits), ...
                                  sprintf ("bits m=%d blk=%s storage=%d threads='%s'", ...
                                           m, mat2str (blk), storage, threads{1}));
      end
      unsetenv ('CONEKERNELS_THREADS');
    end
  end
end

function [A, AAT, x, z] = bit_problem (m, blk, specials, edits)
  n = sum (blk);
  p = numel (blk);
  A = 2 * rand (m, n) - 1;
  A(rand (m, n) < 0.3) = 0;
  AAT = 6 * rand (m, m * p) - 3;
  AAT(rand (m, m * p) < 0.25) = 0;
  if (specials)
    s = [NaN Inf -Inf -0];
    A(randi (numel (A), 1, 8)) = s(mod (0:7, 4) + 1);
    AAT(randi (numel (AAT), 1, 8)) = s(mod (1:8, 4) + 1);
  end
  x = interior (blk);
  z = interior (blk);
  first = cumsum ([1 blk(1:end-1)]);
  for e = 1:rows (edits)
    f = first(edits{e, 1});
    switch (edits{e, 2})
      case 'zero z0'
        z(f) = 0;
      case 'boundary'
        z(f:f+2) = [5; 3; 4];
        z(f+3:f+blk(edits{e, 1})-1) = 0;
      case 'huge a0'
        A(:, f) = 1e200 * (1 + rand (m, 1));
      case 'huge z0'
        z(f) = 1e200;
      case 'negative x0'
        x(f) = -x(f);
      case {'few rows', 'no rows'}
        % A_k nonzero in every third row only (or nowhere), -0 in some others.
        cols = f:f+blk(edits{e, 1})-1;
        keep = mod ((0:m-1)', 3) == 0 & strcmp (edits{e, 2}, 'few rows');
        A(! keep, cols) = 0;
        A(mod ((0:m-1)', 4) == 1 & ! keep, cols) = -0;
    end
  end
end

% The eight terms one pass each, with the products neqmat asks for and the
% rank-one products as Octave forms them.
function M = eight_passes (A, AAT, x, z, blk)
  m = rows (A);
  M = zeros (m);
  s = 0;
  for k = 1:numel (blk)
    nk = blk(k);
    Ak = full (A(:, s+1:s+nk));
    zt = z(s+1:s+nk);
    z0 = zt(1);
    zt(1) = 0;
    xt = x(s+1:s+nk);
    x0 = xt(1);
    xt(1) = 0;
    rho = 1 / z0;
    zrow = zt.';
    sigma = mtimes (zrow, zt);
    eta = 1 / (z0 * z0 - sigma);
    tau = mtimes (zrow, xt);
    r = rho * x0;
    T = AAT(:, (k-1)*m+1:k*m);
    if (issparse (T))
      [i, j, v] = find (T);
      idx = i + (j - 1) * m;
      M(idx) = v .* r + M(idx);
    else
      M = T .* r + M;
    end
    a0 = Ak(:, 1);
    M = mtimes (a0, a0.') .* ((sigma * r - tau) * eta) + M;
    wz = mtimes (Ak, zt);
    wx = mtimes (Ak, xt);
    K = mtimes (a0, wx.');
    M = K .* ((sigma * rho) * eta) + M;
    M = (K + K.') .* rho + M;
    L = mtimes (wz, a0.');
    M = L .* ((rho * eta) * tau) + M;
    M = M - (L + L.') .* (x0 * eta);
    M = M - mtimes (wz, wx.') .* eta;
    M = mtimes (wz, wz.') .* (r * eta) + M;
    s += nk;
  end
end

% Bit for bit (NaN for NaN), or else up to rounding with the non-finite
% entries in the same places.
function same = same_values (a, b, bits)
  if (bits)
    same = same_bits (a, b);
    return;
  end
  a = a(:);
  b = b(:);
  finite = isfinite (a) & isfinite (b);
  scale = max ([1; abs(b(finite))]);
  same = isequal (size (a), size (b)) && ! issparse (a) ...
         && isequal (isnan (a), isnan (b)) && isequal (a(isinf (a)), b(isinf (a))) ...
         && all (abs (a(finite) - b(finite)) <= 1e-12 * scale) ...
         && all (isfinite (a) == isfinite (b));
end

function same = same_bits (a, b)
  a = a(:);
  b = b(:);
  same = isequal (size (a), size (b)) && ! issparse (a) && ...
         all (typecast (a, 'uint64') == typecast (b, 'uint64') | (isnan (a) & isnan (b)));
end
