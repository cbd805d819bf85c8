function test_hquot (cases_dir, ~)
  % hquot on random data against Octave's own elementwise division: for
  % sparse inputs on the stored pattern of A, for full inputs as the
  % symmetric matrix of the lower triangles' quotient. The twins in the
  % substitute host: hquotSparse and hquotDense in tests/unit/hquot_test.cpp.
  t = tally ();
  rand ("seed", 6061); randn ("seed", 6061);

  % Sparse: several blocks, A missing some block positions (and storing a
  % few positions outside the blocks where Evsum stores them), Evsum storing
  % every block position and some more.
  for trial = 1:40
    nb = 1 + mod (trial, 6);
    sizes = randi (6, 1, nb);
    sizes(1 + mod (trial, nb)) = 1;
    n = sum (sizes);
    S = sum (sizes .^ 2);
    mask = logical (blkdiag_ones (sizes));
    extra = sprand (n, n, 0.05) != 0;
    epat = mask | extra;
    E = sparse (double (epat) .* (1 + rand (n, n)) .* sign (randn (n, n) + 0.1));
    E(epat & E == 0) = 2;
    keep = epat & (rand (n, n) < 0.6);
    [ik, jk] = find (keep);
    if (numel (ik) > S)
      keep = sparse (ik(1:S), jk(1:S), 1, n, n) != 0;
    end
    A = sparse (double (keep) .* randn (n, n));
    if (mod (trial, 2))
      blk = sizes + 0.25;
    else
      blk = sizes(:);
    end
    R = hquot (A, E, blk);
    Q = A ./ E;
    [ia, ja, va] = find (A);
    [ir, jr, vr] = find (R);
    on = sub2ind ([n n], ia, ja);
    ok = issparse (R) && isequal (size (R), [n n]) && isequal ([ir jr], [ia ja]) ...
         && isequal (vr, full (Q(on))) && nzmax (R) == S;
    t = tally (t, ok, sprintf ("sparse trial %d (n = %d)", trial, n));
  end

  % Full: one block; the upper triangles hold values that would show if
  % read (NaN in A, zero in Evsum); zeros below the diagonal give infinities
  % and NaN at both mirror positions.
  for n = [1 2 3 4 7 16 63 64 65 129]
    A = randn (n);
    E = randn (n);
    A(rand (n) < 0.1) = 0;
    E(rand (n) < 0.1) = 0;
    A(logical (triu (ones (n), 1))) = NaN;
    E(logical (triu (ones (n), 1))) = 0;
    if (mod (n, 2))
      blk = n;
    else
      blk = [];
    end
    R = hquot (A, E, blk);
    L = tril (A ./ E);
    W = L + tril (L, -1).';
    ok = ! issparse (R) && isequal (size (R), [n n]) && isequaln (R, W) && isequaln (R, R.');
    t = tally (t, ok, sprintf ("full order %d", n));
  end

  tally (t, "test_hquot");
end

function M = blkdiag_ones (sizes)
  n = sum (sizes);
  M = zeros (n);
  at = 0;
  for k = 1:numel (sizes)
    M(at+1:at+sizes(k), at+1:at+sizes(k)) = 1;
    at += sizes(k);
  end
end
