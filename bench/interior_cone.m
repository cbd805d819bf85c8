% INTERIOR_CONE  K blocks of n entries, each strictly inside the
% second-order cone, as one column (the benchmarks' x and z).
function x = interior_cone (K, n)
  x = 2 * rand (n, K) - 1;
  x(1, :) = sqrt (sum (x(2:end, :) .^ 2, 1)) + 0.5 + rand (1, K);
  x = x(:);
end
