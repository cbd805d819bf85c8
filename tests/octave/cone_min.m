function t = cone_min (u, K, dual)
  % The smallest eigenvalue over the blocks of K (u_i for linear variables,
  % the symmetric part's for a semidefinite block);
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
  % semidefinite blocks by the smallest eigenvalue of their symmetric part
  if (isfield (K, 's'))
    for k = 1:numel (K.s)
      U = reshape (u(o+1:o+K.s(k)^2), K.s(k), K.s(k));
      t = min (t, min (eig ((U + U') / 2)));
      o = o + K.s(k)^2;
    end
  end
end
