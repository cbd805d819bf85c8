function test_congquot (~, ~)
  % congquot in Octave: with Q_k the eigenvectors of a random symmetric X_k
  % and E_k(i, j) = lambda_i + lambda_j, each block Z_k solves
  % X_k*Z_k + Z_k*X_k = A_k; it is also compared with the control package's
  % lyap where that package is installed. The twin in the substitute host:
  % CongquotLyapunov in tests/unit/congquot_test.cpp.
  rand ('seed', 11); randn ('seed', 11);
  have_control = ! isempty (pkg ('list', 'control'));
  if (have_control)
    pkg load control;
  else
    printf ('note: the control package is not installed; the lyap comparison is skipped\n');
  end
  t = tally ();
  compared = 0;
  for trial = 1:16
    blk = randi (9, 1, 2 + mod (trial, 5));
    if (mod (trial, 4) == 0)
      blk(2) = 0;                % an empty block
    end
    pad = mod (trial, 3);        % rows and columns past the last block
    pad = max (pad, numel (blk) - sum (blk));   % no more blocks than rows
    n = sum (blk) + pad;
    symmetric = mod (trial, 2) == 1;
    As = {}; Qs = {}; Es = {}; Xs = {};
    for k = 1:numel (blk)
      m = blk(k);
      B = randn (m);
      [V, D] = eig (B + B');
      lambda = diag (D) - min ([diag(D); 0]) + 1;   % shifted so every lambda >= 1
      A = randn (m);
      if (symmetric)
        A = A + A';
      end
      As{k} = A; Qs{k} = V; Es{k} = lambda + lambda';
      Xs{k} = V * diag (lambda) * V';
    end
    spd = @(c) sparse (blkdiag (c{:}, zeros (pad)));
    if (mod (trial, 2) == 0)
      blk = blk';                % a column reads as a row
    end
    Z = congquot (spd (As), spd (Qs), spd (Es), blk);
    ok = issparse (Z) && isequal (size (Z), [n n]) ...
         && isequal (spones (Z), spones (spd (Es)));
    at = 0;
    for k = 1:numel (blk)
      idx = at+1:at+blk(k);
      Zk = full (Z(idx, idx));
      X = Xs{k}; A = As{k};
      scale = 64 * eps * max (1, numel (idx)) * norm (X, 1) * norm (A, 1);
      ok = ok && norm (X * Zk + Zk * X - A, 1) <= scale;
      if (have_control && ! isempty (idx))
        % lyap(X, B) solves X*Y + Y*X' + B = 0, for symmetric B only; the
        % three-argument form X*Y + Y*C + B = 0 takes any B.
        if (symmetric)
          L = lyap (X, -A);
        else
          L = lyap (X, X, -A);
        end
        ok = ok && norm (Zk - L, 1) <= scale;
        compared += 1;
      end
      at += blk(k);
    end
    t = tally (t, ok, sprintf ('trial %d, blk = %s, pad = %d', trial, mat2str (blk(:)'), pad));
  end
  if (have_control)
    printf ('%d blocks compared with lyap\n', compared);
  end
  tally (t, 'test_congquot');
end
