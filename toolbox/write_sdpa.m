function write_sdpa (file, A, b, c, K)
% WRITE_SDPA  Write a cone program as an SDPA sparse file.
%
%   write_sdpa(file, A, b, c, K)
%
%   file        name of the file to write (an SDPA sparse file, .dat-s).
%   A, b, c, K  the problem minimize c'*x subject to A*x = b, x in K, in
%               conesolve's form (help conesolve), without free variables
%               (K.f absent or 0).
%
%   The file holds SDPA's (D) maximize tr(F_0*Y) subject to tr(F_k*Y) = b(k),
%   Y psd, with F_k = row k of A and F_0 = -c blockwise, the inverse of
%   read_sdpa: read_sdpa gives A, b, c and K back to the bit when K has
%   only K.l and K.s (the K.l entries written as one diagonal block, then
%   the blocks of K.s in order). Only the symmetric part of a row of A or
%   of c counts on a matrix block, as in conesolve; the upper triangle is
%   written. A second-order cone [x0; x1] of K.q (size q) becomes a matrix
%   block of order q with x0 = trace(Y) and x1 = 2*Y(2:q, 1): a row
%   [a0, a1'] is the arrow matrix [a0, a1'; a1, a0*I], and x is in the cone
%   exactly when such a Y exists, so the optimal value stays (read_sdpa
%   gives that block back as a matrix block). SDPA's optimal value is minus
%   c'*x at the optimum; a solver of SDPA's (P) gets y as minus its u.
%   Numbers are written with 17 significant digits.
%
%   Example: the problem of help read_sdpa, written and read back
%     A = [1 0 0 1];  b = 1;  c = [0; -1; -1; 0];  K = struct('s', 2);
%     f = [tempname() '.dat-s'];
%     write_sdpa(f, A, b, c, K);  [A2, b2, c2, K2] = read_sdpa(f);  delete(f);
%     same = isequal(full(A2), A) && isequal(b2, b) && isequal(c2, c)   % same = 1
%
%   See also READ_SDPA, CONESOLVE.
  if (nargin ~= 5)
    error ('write_sdpa: file, A, b, c and K are required.');
  end
  if (~ischar (file) || isempty (file))
    error ('write_sdpa: the file name must be a string.');
  end
  [m, n] = size (A);
  if (~isnumeric (A) || ~isreal (A) || ndims (A) ~= 2 || m < 1)
    error ('write_sdpa: A must be a real matrix with at least one row.');
  end
  if (~isnumeric (b) || ~isreal (b) || numel (b) ~= m || ~isnumeric (c) || ~isreal (c) || numel (c) ~= n)
    error ('write_sdpa: b and c must be real vectors of size(A, 1) and size(A, 2) entries.');
  end
  if (~isstruct (K))
    error ('write_sdpa: K must be a struct.');
  end
  nl = field (K, 'l');
  q = field (K, 'q');
  s = field (K, 's');
  if (sum (field (K, 'f')) > 0)
    error ('write_sdpa: the SDPA format has no free variables (K.f).');
  end
  if (numel (nl) > 1 || any ([nl(:); q(:); s(:)] < 0) || any ([nl(:); q(:); s(:)] ~= fix ([nl(:); q(:); s(:)])) ...
      || any (q(:) < 1) || any (s(:) < 1))
    error ('write_sdpa: K.l must be a count, K.q and K.s vectors of positive integers.');
  end
  q = q(:)';
  s = s(:)';
  if (sum (nl) + sum (q) + sum (s .^ 2) ~= n)
    error ('write_sdpa: K.l + sum(K.q) + sum(K.s.^2) must be size(A, 2).');
  end
  if (any (~isfinite (nonzeros (A))) || any (~isfinite (b)) || any (~isfinite (c)))
    error ('write_sdpa: A, b and c must be finite.');
  end

  % F = [-c'; A]: row k + 1 holds F_k
  [fk, col, v] = find ([-sparse(c(:)'); sparse(A)]);
  fk = fk(:) - 1;
  col = col(:);
  v = full (v(:));
  E = cell (1, 1 + numel (q) + numel (s));
  orders = zeros (1, 0);
  start = 0;
  blk = 0;
  if (sum (nl) > 0)
    blk = 1;
    in = col <= nl;
    E{1} = [fk(in), ones(nnz (in), 1), col(in), col(in), v(in)];
    orders = -nl;
    start = nl;
  end
  for size_q = q
    blk = blk + 1;
    in = col > start & col <= start + size_q;
    r = col(in) - start;
    head = r == 1;
    hk = fk(in);
    hv = v(in);
    % a0 on the whole diagonal, a_j at (1, j + 1)
    d = repmat (1:size_q, nnz (head), 1);
    E{blk} = [repmat(hk(head), size_q, 1), blk * ones(numel (d), 1), d(:), d(:), repmat(hv(head), size_q, 1); ...
              hk(~head), blk * ones(nnz (~head), 1), ones(nnz (~head), 1), r(~head), hv(~head)];
    orders(blk) = size_q;
    start = start + size_q;
  end
  for order = s
    blk = blk + 1;
    in = col > start & col <= start + order ^ 2;
    r = col(in) - start;
    i = mod (r - 1, order) + 1;
    j = floor ((r - 1) / order) + 1;
    % the symmetric part's upper triangle, summed over (i, j) and (j, i)
    lo = min (i, j);
    hi = max (i, j);
    S = sparse ([fk(in) + 1; 1], [lo + order * (hi - 1); 1], [v(in) / 2 .* (1 + (i == j)); 0], ...
                m + 1, order ^ 2);
    [sk, sp, sv] = find (S);
    sk = sk(:);
    sp = sp(:);
    E{blk} = [sk - 1, blk * ones(numel (sk), 1), mod(sp - 1, order) + 1, floor((sp - 1) / order) + 1, full(sv(:))];
    orders(blk) = order;
    start = start + order ^ 2;
  end
  E = sortrows (vertcat (E{1:blk}), [1, 2, 4, 3]);
  fid = fopen (file, 'w');
  if (fid < 0)
    error ('write_sdpa: cannot write %s.', file);
  end
  fprintf (fid, '"written by write_sdpa: %d constraints, %d blocks\n', m, blk);
  fprintf (fid, '%d\n%d\n', m, blk);
  fprintf (fid, '%s\n', strtrim (sprintf ('%d ', orders)));
  fprintf (fid, '%s\n', strtrim (sprintf ('%.17g ', full (b))));
  fprintf (fid, '%d %d %d %d %.17g\n', E');
  fclose (fid);
end

function v = field (K, name)
  v = zeros (1, 0);
  if (isfield (K, name) && ~isempty (K.(name)))
    v = double (K.(name));
  end
end

%!test  # to the bit and back: a diagonal block and matrix blocks of orders 3, 1, 2
%! K = struct ('l', 4, 's', [3, 1, 2]);
%! n = 4 + 9 + 1 + 4;
%! A = sprandn (5, n, 0.5);
%! for k = 1:5   % symmetric rows, as read_sdpa gives them
%!   A(k, 5:13) = reshape (blockmat (full (A(k, 5:13))', 3) + blockmat (full (A(k, 5:13))', 3)', 1, []);
%!   A(k, 15:18) = reshape (blockmat (full (A(k, 15:18))', 2) + blockmat (full (A(k, 15:18))', 2)', 1, []);
%! end
%! X = blockmat ((1:9)' / 7, 3);  c = [pi; 0; -1e-300; 1; reshape(X + X', [], 1); 1/3; -2; 5; 5; 0];
%! b = [1; -1/3; 0; 1e300; exp(1)];
%! f = [tempname() '.dat-s'];
%! write_sdpa (f, A, b, c, K);
%! [A2, b2, c2, K2] = read_sdpa (f);
%! delete (f);
%! assert (isequal (A2, A) && isequal (b2, b) && isequal (c2, c) && isequal (K2, K));
%!error <write_sdpa: the SDPA format has no free variables> write_sdpa ('x', 1, 1, 1, struct ('f', 1))
%!error <write_sdpa: file, A, b, c and K are required> write_sdpa ('x', 1, 1, 1)
