function jordan_round (runs, datadir)
  % JORDAN_ROUND  One round of bench/jordan_peers.py in Octave: the embedded
  % jprod and jquot (the oct-files on the path) and the m-code a user would
  % write for the same result, on one block of 10^6, 1000 blocks of 100 and
  % 10^5 blocks of 3, each timed runs times interleaved. Prints one line
  % per workload and command, "TIME name,command,embedded,fastest,accumarray"
  % (medians, seconds per call): fastest is the quickest form for the
  % workload's block structure (one block: the formula on the block's
  % entries; equal sizes: the blocks as the rows of a matrix), accumarray
  % the form for any block structure (block ids by cumsum, sums by
  % accumarray). With datadir, writes each workload's x and v and both
  % commands' results there (raw doubles) for the peer to check its own.
  rand ('seed', 1);
  w = [1 1e6; 1000 100; 1e5 3];
  for k = 1:rows (w)
    K = w(k, 1);
    n = w(k, 2);
    x = interior_cone (K, n);
    v = 2 * rand (K * n, 1) - 1;
    blk = n * ones (1, K);
    % What each m-code form is given, made outside the timed code as a
    % user makes it once per solve: the blocks as rows, the block ids.
    X = reshape (x, n, K).';
    V = reshape (v, n, K).';
    id = reshape (repmat (1:K, n, 1), [], 1);
    first = (0:K-1)' * n + 1;
    name = sprintf ('%d x %d', K, n);
    for cmd = {'jprod', 'jquot'}
      f = str2func (cmd{1});
      if (K == 1)
        fastest = str2func ([cmd{1} '_one_block']);
        fast = @() fastest (x, v);
      else
        fastest = str2func ([cmd{1} '_rows']);
        fast = @() fastest (X, V);
      end
      general = str2func ([cmd{1} '_accumarray']);
      any_blocks = @() general (x, v, id, first);
      y = f (x, v, blk);
      check (name, cmd{1}, y, fast (), K, n);
      check (name, cmd{1}, y, any_blocks (), 1, K * n);
      if (nargin >= 2)
        write_doubles (fullfile (datadir, sprintf ('%s_%d_%d.bin', cmd{1}, K, n)), y);
        write_doubles (fullfile (datadir, sprintf ('x_%d_%d.bin', K, n)), x);
        write_doubles (fullfile (datadir, sprintf ('v_%d_%d.bin', K, n)), v);
      end
      timed (@() f (x, v, blk));
      t = zeros (runs, 3);
      for r = 1:runs
        t(r, 1) = timed (@() f (x, v, blk));
        t(r, 2) = timed (fast);
        t(r, 3) = timed (any_blocks);
      end
      med = median (t, 1);
      printf ('TIME %s,%s,%.9g,%.9g,%.9g\n', name, cmd{1}, med);
    end
  end
end

% One block: y = L(x) v and L(x) \ v on the entries.
function y = jprod_one_block (x, v)
  y = x(1) * v + v(1) * x;
  y(1) = x' * v;
end

function y = jquot_one_block (x, v)
  x0 = x(1);
  v0 = v(1);
  x1 = x(2:end);
  v1 = v(2:end);
  s = x1' * x1;
  u = x1' * v1;
  g = x0 ^ 2 - s;
  y = [(x0 * v0 - u) / g; v1 / x0 + x1 * ((u / x0 - v0) / g)];
end

% Blocks of equal sizes as the rows of X and V (Y likewise).
function Y = jprod_rows (X, V)
  Y = X(:, 1) .* V + V(:, 1) .* X;
  Y(:, 1) = sum (X .* V, 2);
end

function Y = jquot_rows (X, V)
  x0 = X(:, 1);
  v0 = V(:, 1);
  X(:, 1) = 0;
  s = sum (X .^ 2, 2);
  u = sum (X .* V, 2);
  g = x0 .^ 2 - s;
  Y = V ./ x0 + X .* ((u ./ x0 - v0) ./ g);
  Y(:, 1) = (x0 .* v0 - u) ./ g;
end

% Any block structure: id the block of each entry, first the first entry
% of each block.
function y = jprod_accumarray (x, v, id, first)
  y = x(first)(id) .* v + v(first)(id) .* x;
  y(first) = accumarray (id, x .* v);
end

function y = jquot_accumarray (x, v, id, first)
  x0 = x(first);
  v0 = v(first);
  xt = x;
  xt(first) = 0;
  s = accumarray (id, xt .^ 2);
  u = accumarray (id, xt .* v);
  g = x0 .^ 2 - s;
  t = (u ./ x0 - v0) ./ g;
  y = v ./ x0(id) + xt .* t(id);
  y(first) = (x0 .* v0 - u) ./ g;
end

% The m-code's result, in blocks as rows (K x n) or as a column, against the
% command's.
function check (name, cmd, y, got, K, n)
  if (K > 1)
    got = reshape (got.', [], 1);
  end
  d = max (abs (got - y));
  if (! (d <= 1e-9 * max (max (abs (y)), 1)))
    error ('jordan_round: %s on %s: m-code and command differ by %g', cmd, name, d);
  end
end

% Seconds of one call of f, repeated until at least 20 ms have passed.
function t = timed (f)
  n = 0;
  t0 = tic ();
  do
    r = f ();
    n++;
    e = toc (t0);
  until (e >= 0.02)
  t = e / n;
end

function write_doubles (file, a)
  fid = fopen (file, 'w');
  fwrite (fid, a, 'double');
  fclose (fid);
end
