function [A, b, c, K] = socp_standard_form (model)
  % A model of socp_models or sdp_models (minimize c'*x s.t. G*x + s = h,
  % A*x = b, x free, s in the cone dims) as the solver's problem in the
  % variables v = [x; s]: K.f = numel(x) free variables, then K.l, K.q
  % and (when dims has semidefinite blocks) K.s as dims,
  %   A = [G, I; Aeq, 0],  b = [h; beq],  c = [c; 0].
  % x is v(1:K.f) and s is v(K.f+1:end).
  [mG, n] = size (model.G);
  p = size (model.A, 1);
  A = [model.G, speye(mG); model.A, sparse(p, mG)];
  b = [model.h; model.b];
  c = [model.c; zeros(mG, 1)];
  K = struct ('f', n, 'l', model.dims.l, 'q', model.dims.q);
  if (isfield (model.dims, 's') && ~isempty (model.dims.s))
    K.s = model.dims.s;
  end
end
