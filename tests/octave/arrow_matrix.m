function L = arrow_matrix (x)
  % The arrow matrix L(x) = [x0 x1'; x1 x0*I] of one cone block x = (x0; x1).
  n = numel (x);
  L = x(1) * eye (n);
  L(1, 2:n) = x(2:n)';
  L(2:n, 1) = x(2:n);
end
