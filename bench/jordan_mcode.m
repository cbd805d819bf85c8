function F = jordan_mcode ()
  % The fastest m-code a user would write for jprod and jquot, for each
  % block structure, as handles: F.jprod_one_block(x, v) and
  % F.jquot_one_block (one block), F.jprod_rows(X, V) and F.jquot_rows
  % (blocks of equal sizes as the rows of X and V), F.jprod_accumarray(x,
  % v, id, first) and F.jquot_accumarray (any block structure).
  F = struct ('jprod_one_block', @jprod_one_block, 'jquot_one_block', @jquot_one_block, ...
              'jprod_rows', @jprod_rows, 'jquot_rows', @jquot_rows, ...
              'jprod_accumarray', @jprod_accumarray, 'jquot_accumarray', @jquot_accumarray);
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
