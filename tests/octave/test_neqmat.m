function test_neqmat (cases_dir, ~)
  % neqmat against Octave's own arithmetic with explicit arrow matrices,
  % sum_k A_k * (L(z_k) \ L(x_k)) * A_k', for random interior x and z, in
  % every storage of A and AAT; then supplied AAT blocks that are not
  % A_k*A_k', where the result follows r_k*AAT_k, and x = z.
  rand ("seed", 17); randn ("seed", 17);
  passed = 0; failed = 0;
  structures = {[1 1], [2], [5], [1 4 1 2], [3 1 1 6 2], ones(1, 7), [7 7]};
  for m = [1 3 8]
    for s = 1:numel (structures)
      blk = structures{s};
      [A, AAT, x, z] = problem (m, blk);
      want = reference (A, AAT, x, z, blk);
      for storage = 0:3
        [ok, why] = agrees (m, blk, A, AAT, x, z, storage, want);
        [passed, failed] = tally (ok, passed, failed, sprintf ("m=%d blk=%s storage=%d: %s", ...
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
      [passed, failed] = tally (ok, passed, failed, sprintf ("supplied AAT blk=%s storage=%d: %s", ...
                                mat2str (blk), storage, why));
      [ok, why] = agrees (m, blk, A, AAT, z, z, storage, blocksum);
      [passed, failed] = tally (ok, passed, failed, sprintf ("x = z blk=%s storage=%d: %s", ...
                                mat2str (blk), storage, why));
    end
  end
  printf ("%d passed, %d failed\n", passed, failed);
  if (failed > 0)
    error ("test_neqmat: %d failed", failed);
  end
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
