function t = check_models (t, M, ref, solver, iter_factor, dual_side)
  % Each model of M (in the form of socp_models) solved by solver (with
  % socpsolve's arguments and outputs) in standard form, against its
  % stored CVXOPT result in ref (model_refs): the status, at most
  % iter_factor times CVXOPT's iterations, and from the returned vectors
  % alone the objective to 1e-6 with A*x = b and x in K (with dual_side,
  % also z = c - A'*y in K* and b'*y = c'*x), or the certificate of
  % infeasibility; and every result by check_result, the claim its status
  % makes. Adds the checks to the tally t.
  quiet = struct ('verbose', false);
  for m = M
    r = ref(strcmp ({ref.name}, m.name));
    if (isempty (r))
      t = tally (t, false, [m.name ': no stored result']);
      continue;
    end
    [A, b, c, K] = socp_standard_form (m);
    try
      [x, y, info] = feval (solver, A, b, c, K, quiet);
    catch err
      t = tally (t, false, [m.name ': ' err.message]);
      continue;
    end
    what = sprintf ('%s: %s (CVXOPT %s, the model %s), %d iterations (CVXOPT %d)', m.name, ...
                    info.status, r.status, m.status, info.iter, r.iter);
    same = strcmp (info.status, r.status) && strcmp (r.status, m.status);
    t = tally (t, same && info.iter <= iter_factor * r.iter, what);
    % the result by the claim of its own status, whatever the reference
    [ok, mc] = check_result (A, b, c, K, info.status, x, y, slack_of (info, A, c, y));
    t = tally (t, ok, [what ': check_result ' mc.text]);
    if (~same)
      t = tally (t, [], what);
      continue;
    end
    switch (r.status)
      case 'solved'
        [ok, why] = solution_holds (A, b, c, K, x, y, r, dual_side);
      case 'primal infeasible'
        [ok, why] = primal_certificate (A, b, K, y);
      case 'dual infeasible'
        [ok, why] = dual_certificate (A, c, K, x);
    end
    t = tally (t, ok, [what ': ' why]);
  end
end

function [ok, why] = solution_holds (A, b, c, K, x, y, r, dual_side)
  % c'*x as CVXOPT's optimum, A*x = b, x in K; with dual_side also
  % z = c - A'*y in K* (0 on the free variables) and b'*y = c'*x.
  pres = norm (A * x - b) / max (1, norm (b));
  depth = cone_min (x, K) / max (1, norm (x));
  agree = abs (c' * x - r.pobj) / max (1, abs (r.pobj));
  ok = agree <= 1e-6 && pres <= 1e-7 && depth >= -1e-8;
  why = sprintf ('c''*x %.12g against CVXOPT %.12g (%.1e), pres %.1e, depth in K %.1e', ...
                 c' * x, r.pobj, agree, pres, depth);
  if (dual_side)
    z = c - A' * y;
    zdepth = cone_min (z, K, true) / max (1, norm (c));
    gap = abs (c' * x - b' * y) / max (1, abs (c' * x));
    ok = ok && zdepth >= -1e-7 && gap <= 1e-6;
    why = sprintf ('%s, depth of c - A''*y in K* %.1e, |c''*x - b''*y| %.1e', why, zdepth, gap);
  end
end

function [ok, why] = primal_certificate (A, b, K, y)
  % b'*y = 1 and -A'*y in the dual cone: 0 on the free variables, in K on
  % the others (the symmetric part of each semidefinite block psd). Then
  % no x in K has A*x = b.
  z = -A' * y;
  tol = 1e-7 * max (1, norm (z));
  nf = 0;
  if (isfield (K, 'f'))
    nf = K.f;
  end
  free = norm (z(1:nf));
  depth = cone_min (z, K);
  ok = abs (b' * y - 1) <= 1e-8 && free <= tol && depth >= -tol;
  why = sprintf ('b''*y %.12g, |A''*y| on the free variables %.1e, depth of -A''*y in K %.1e', ...
                 b' * y, free, depth);
end

function [ok, why] = dual_certificate (A, c, K, x)
  % A*x = 0, c'*x = -1 and x in K but for the free variables: c'*x falls
  % without bound along x.
  res = norm (A * x) / norm (x);
  depth = cone_min (x, K) / norm (x);
  ok = abs (c' * x + 1) <= 1e-8 && res <= 1e-7 && depth >= -1e-8;
  why = sprintf ('c''*x %.12g, |A*x|/|x| %.1e, depth of x in K %.1e', c' * x, res, depth);
end

function z = slack_of (info, A, c, y)
  % The solver's dual slack, or c - A'*y from a solver that returns none.
  if (isfield (info, 'z'))
    z = info.z;
  else
    z = c - A' * y;
  end
end
