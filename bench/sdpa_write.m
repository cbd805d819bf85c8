function offset = sdpa_write (file, model)
  % Writes a model of tests/octave/sdp_models.m (minimize c'*u s.t.
  % G*u + s = h, A*u = b, s in dims) as an SDPA sparse file (.dat-s):
  %   minimize sum_i c_i*x_i  s.t.  sum_i x_i*F_i - F_0 psd,
  % in blocks, with F_0 = -mat(h) and F_i = -mat(G(:, i)), so that the
  % matrix is the slack s. CSDP reads this as its dual. The blocks:
  %   - the dims.l linear rows as one diagonal block (a negative order);
  %   - a second-order cone (s_0; s_1) of size q as the arrow matrix
  %     [s_0, s_1'; s_1, s_0*I] of order q, psd exactly when s_0 >= norm(s_1);
  %   - each semidefinite block as it is (its upper triangle).
  % The format has no equalities: A*u = b is solved for u = u0 + N*w
  % (N a basis of the null space of A), and the file's variables are w;
  % offset = c'*u0 is what the file's objective lacks, so that c'*u is
  % its objective plus offset.
  G = model.G;
  h = model.h;
  c = model.c;
  offset = 0;
  if (~isempty (model.A))
    A = full (model.A);
    N = null (A);
    u0 = pinv (A) * model.b;
    if (norm (A * u0 - model.b) > 1e-9 * max (1, norm (model.b)))
      error ('sdpa_write: A*u = b has no solution.');
    end
    h = h - G * u0;
    offset = c' * u0;
    G = sparse (G * N);
    c = N' * c;
  end
  nu = numel (c);
  F = [-h, -G];              % column i + 1 is F_i, column 1 is F_0
  nl = model.dims.l;
  q = model.dims.q;
  s = [];
  if (isfield (model.dims, 's'))
    s = model.dims.s;
  end
  entries = cell (1, 1 + numel (q) + numel (s));
  orders = zeros (1, 0);
  blk = 0;
  row = 0;
  if (nl > 0)
    blk = blk + 1;
    [r, col, v] = triplets (F(1:nl, :));
    entries{blk} = [col - 1, blk * ones(numel (r), 1), r, r, v];
    orders(blk) = -nl;
    row = nl;
  end
  for k = 1:numel (q)
    blk = blk + 1;
    [r, col, v] = triplets (F(row + (1:q(k)), :));
    % s_0 on the whole diagonal, s_j at (1, j)
    head = find (r == 1);
    tail = find (r > 1);
    d = repmat (1:q(k), numel (head), 1);
    e = [repmat(col(head) - 1, q(k), 1), blk * ones(numel (d), 1), d(:), d(:), ...
         repmat(v(head), q(k), 1); ...
         col(tail) - 1, blk * ones(numel (tail), 1), ones(numel (tail), 1), r(tail), v(tail)];
    entries{blk} = e;
    orders(blk) = q(k);
    row = row + q(k);
  end
  for k = 1:numel (s)
    blk = blk + 1;
    n = s(k);
    [r, col, v] = triplets (F(row + (1:n * n), :));
    i = mod (r - 1, n) + 1;
    j = floor ((r - 1) / n) + 1;
    upper = i <= j;
    entries{blk} = [col(upper) - 1, blk * ones(nnz (upper), 1), i(upper), j(upper), v(upper)];
    orders(blk) = n;
    row = row + n * n;
  end
  E = vertcat (entries{1:blk});
  fid = fopen (file, 'w');
  if (fid < 0)
    error ('sdpa_write: cannot write %s.', file);
  end
  fprintf (fid, '"%s, written by sdpa_write.m\n', model.name);
  fprintf (fid, '%d\n%d\n', nu, blk);
  fprintf (fid, '%d ', orders);
  fprintf (fid, '\n');
  fprintf (fid, '%.17g ', c);
  fprintf (fid, '\n');
  fprintf (fid, '%d %d %d %d %.17g\n', E');
  fclose (fid);
end

function [r, col, v] = triplets (X)
  % The nonzeros of X as columns (find gives rows for a row vector).
  [r, col, v] = find (X);
  r = r(:);
  col = col(:);
  v = v(:);
end
