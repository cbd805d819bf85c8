function t = cone_min (u, K, dual)
  % The smallest eigenvalue over the blocks of K (u_i for linear variables);
  % free variables count as -|u_i| in the dual cone, not at all in K.
  nf = 0; nl = 0; q = [];
  if (isfield (K, 'f')), nf = K.f; end
  if (isfield (K, 'l')), nl = K.l; end
  if (isfield (K, 'q')), q = K.q; end
  t = Inf;
  if (nargin > 2 && dual)
    t = min ([Inf; -abs(u(1:nf))]);
  end
  t = min ([t; u(nf+1:nf+nl)]);
  o = nf + nl;
  for k = 1:numel (q)
    t = min (t, u(o+1) - norm (u(o+2:o+q(k))));
    o = o + q(k);
  end
end
