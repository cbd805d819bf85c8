function test_jordan (~, ~)
  % jprod and jquot in Octave: against explicit arrow matrices, and the
  % round trip jquot(x, jprod(x, v, blk), blk) = v. The twin in the
  % substitute host: JordanCommands in tests/unit/jordan_test.cpp.
  rand ('seed', 3); randn ('seed', 3);
  t = tally ();
  for trial = 1:20
    blk = randi (8, 1, 2 + mod (trial, 10));
    blk(1:3:end) = 1;
    n = sum (blk);
    if (n < 2)
      blk(end+1) = 2; n = sum (blk);
    end
    x = zeros (n, 1); v = 10 * (2 * rand (n, 1) - 1);
    at = 0;
    for k = 1:numel (blk)
      tail = 2 * rand (blk(k) - 1, 1) - 1;
      x(at+1:at+blk(k)) = [norm(tail) + 0.1 + 1.8 * rand(); tail];
      at += blk(k);
    end
    if (mod (trial, 2) == 0)
      blk = blk';  % a column reads as a row
    end
    y = jprod (x, v, blk);
    q = jquot (x, v, blk);
    back = jquot (x, y, blk);
    at = 0; ok = true;
    for k = 1:numel (blk)
      idx = at+1:at+blk(k);
      L = arrow_matrix (x(idx));
      c = cond (L);
      ok = ok && norm (y(idx) - L * v(idx), Inf) <= 8 * eps * norm (L, 1) * norm (v(idx), 1);
      ok = ok && norm (q(idx) - L \ v(idx), Inf) <= 64 * eps * c * (1 + norm (L \ v(idx), Inf));
      ok = ok && norm (back(idx) - v(idx), Inf) <= 32 * eps * c * norm (v(idx), Inf);
      at += blk(k);
    end
    t = tally (t, ok, sprintf ('trial %d, blk = %s', trial, mat2str (blk(:)')));
  end
  tally (t, 'test_jordan');
end
