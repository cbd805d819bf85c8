function forms = jordan_mcode (cmd, x, v, K, n)
  % The m-code a user would write for jprod or jquot (cmd) on x and v of K
  % blocks of n entries, every form the benchmarks know for that block
  % structure, as a struct array with fields name, run (a handle taking no
  % argument, returning the result in the form's layout) and column (that
  % result as one column, for checking it). What a form is
  % given is made here, outside the timed code, as a user makes it once
  % per solve: the blocks as the rows of a matrix (a transposed copy), the
  % block ids. The benchmarks time every form and set the command against
  % the fastest.
  %   one block:    'slices'   x(2:end) and v(2:end) copied out, the result
  %                            concatenated
  %                 'whole'    inner products over the whole vectors, less
  %                            the first entries' terms; no slice, no
  %                            concatenation
  %   equal sizes:  'columns'  the blocks as the columns of reshape(x, n, K)
  %                            (no copy), the result reshaped back
  %                 'rows'     the blocks as the rows of a matrix, given so
  %                            and kept so (the transposes outside the
  %                            timing)
  %                 'rows whole' the same without zeroing a copy of X(:, 1)
  %   any blocks:   'accumarray' block ids by cumsum, sums by accumarray
  first = (0:K-1)' * n + 1;
  id = reshape (repmat (1:K, n, 1), [], 1);
  forms = struct ('name', {}, 'run', {}, 'column', {});
  same = @(y) y;
  cols = @(Y) Y(:);
  by_rows = @(Y) reshape (Y.', [], 1);
  if (strcmp (cmd, 'jprod'))
    if (K == 1)
      forms(end+1) = struct ('name', 'one block', 'run', @() jprod_one_block (x, v), 'column', same);
    else
      Xc = reshape (x, n, K);
      Vc = reshape (v, n, K);
      Xr = Xc.';
      Vr = Vc.';
      forms(end+1) = struct ('name', 'columns', 'run', @() jprod_columns (Xc, Vc), 'column', cols);
      forms(end+1) = struct ('name', 'rows', 'run', @() jprod_rows (Xr, Vr), 'column', by_rows);
    end
    forms(end+1) = struct ('name', 'accumarray', 'run', @() jprod_accumarray (x, v, id, first), 'column', same);
  else
    if (K == 1)
      forms(end+1) = struct ('name', 'slices', 'run', @() jquot_one_block (x, v), 'column', same);
      forms(end+1) = struct ('name', 'whole', 'run', @() jquot_one_block_whole (x, v), 'column', same);
    else
      Xc = reshape (x, n, K);
      Vc = reshape (v, n, K);
      Xr = Xc.';
      Vr = Vc.';
      forms(end+1) = struct ('name', 'columns', 'run', @() jquot_columns (Xc, Vc), 'column', cols);
      forms(end+1) = struct ('name', 'rows', 'run', @() jquot_rows (Xr, Vr), 'column', by_rows);
      forms(end+1) = struct ('name', 'rows whole', 'run', @() jquot_rows_whole (Xr, Vr), 'column', by_rows);
    end
    forms(end+1) = struct ('name', 'accumarray', 'run', @() jquot_accumarray (x, v, id, first), 'column', same);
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

function y = jquot_one_block_whole (x, v)
  x0 = x(1);
  v0 = v(1);
  s = x' * x - x0 ^ 2;
  u = x' * v - x0 * v0;
  g = x0 ^ 2 - s;
  y = v / x0 + x * ((u / x0 - v0) / g);
  y(1) = (x0 * v0 - u) / g;
end

% Blocks of equal sizes as the columns of X and V (Y likewise).
function Y = jprod_columns (X, V)
  Y = X(1, :) .* V + V(1, :) .* X;
  Y(1, :) = sum (X .* V, 1);
end

function Y = jquot_columns (X, V)
  x0 = X(1, :);
  v0 = V(1, :);
  s = sum (X .^ 2, 1) - x0 .^ 2;
  u = sum (X .* V, 1) - x0 .* v0;
  g = x0 .^ 2 - s;
  Y = V ./ x0 + X .* ((u ./ x0 - v0) ./ g);
  Y(1, :) = (x0 .* v0 - u) ./ g;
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

function Y = jquot_rows_whole (X, V)
  x0 = X(:, 1);
  v0 = V(:, 1);
  s = sum (X .^ 2, 2) - x0 .^ 2;
  u = sum (X .* V, 2) - x0 .* v0;
  g = x0 .^ 2 - s;
  Y = V ./ x0 + X .* ((u ./ x0 - v0) ./ g);
  Y(:, 1) = (x0 .* v0 - u) ./ g;
end

% Any block structure: id the block of each entry, first the first entry
% of each block.
function y = jprod_accumarray (x, v, id, first)
  x0 = x(first);
  v0 = v(first);
  y = x0(id) .* v + v0(id) .* x;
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
