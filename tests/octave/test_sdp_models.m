function test_sdp_models (~, ~, solver)
  % conesolve (or the solver named, with conesolve's arguments and
  % outputs) on every model of sdp_models('small') in standard form
  % against the CVXOPT results stored in sdp_models_ref.txt
  % (make_sdp_refs.m): the status, at most iter_factor times CVXOPT's
  % iterations, and, from the returned vectors alone, the objective to
  % 1e-6 relative with a feasible x and y (every semidefinite block psd),
  % or the certificate of infeasibility.
  iter_factor = 2;
  if (nargin < 3)
    solver = 'conesolve';
  end
  here = fileparts (mfilename ('fullpath'));
  addpath (fullfile (fileparts (fileparts (here)), 'toolbox'), '-end');
  quiet = struct ('verbose', false);
  t = tally ();

  ref = read_refs (fullfile (here, 'sdp_models_ref.txt'));
  M = sdp_models ('small');
  t = tally (t, all (ismember ({M.name}, {ref.name})), ...
             'the stored results miss models of sdp_models(''small''): run make_sdp_refs');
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
    if (~same)
      t = tally (t, [], what);
      continue;
    end
    switch (r.status)
      case 'solved'
        [ok, why] = solution_holds (A, b, c, K, x, y, r);
      case 'primal infeasible'
        [ok, why] = primal_certificate (A, b, K, y);
      case 'dual infeasible'
        [ok, why] = dual_certificate (A, c, K, x);
    end
    t = tally (t, ok, [what ': ' why]);
  end

  tally (t, 'test_sdp_models');
end

function ref = read_refs (file)
  % The lines "name; status; iterations; pobj; dobj; seconds", % for a
  % comment.
  text = strsplit (fileread (file), sprintf ('\n'));
  text = text(~cellfun (@isempty, strtrim (text)) & ~strncmp (text, '%', 1));
  ref = struct ('name', {}, 'status', {}, 'iter', {}, 'pobj', {});
  for k = 1:numel (text)
    f = strtrim (strsplit (text{k}, ';'));
    ref(k) = struct ('name', f{1}, 'status', f{2}, 'iter', str2double (f{3}), ...
                     'pobj', str2double (f{4}));
  end
end

function [ok, why] = solution_holds (A, b, c, K, x, y, r)
  % c'*x as CVXOPT's optimum, A*x = b, x in K; z = c - A'*y in K* (0 on
  % the free variables) and b'*y = c'*x.
  pres = norm (A * x - b) / max (1, norm (b));
  depth = cone_min (x, K) / max (1, norm (x));
  agree = abs (c' * x - r.pobj) / max (1, abs (r.pobj));
  z = c - A' * y;
  zdepth = cone_min (z, K, true) / max (1, norm (c));
  gap = abs (c' * x - b' * y) / max (1, abs (c' * x));
  ok = agree <= 1e-6 && pres <= 1e-7 && depth >= -1e-8 && zdepth >= -1e-7 && gap <= 1e-6;
  why = sprintf (['c''*x %.12g against CVXOPT %.12g (%.1e), pres %.1e, depth in K %.1e, ' ...
                  'depth of c - A''*y in K* %.1e, |c''*x - b''*y| %.1e'], ...
                 c' * x, r.pobj, agree, pres, depth, zdepth, gap);
end

function [ok, why] = primal_certificate (A, b, K, y)
  % b'*y = 1 and -A'*y in the dual cone: 0 on the free variables, in K on
  % the others (the symmetric part of each semidefinite block psd). Then
  % no x in K has A*x = b.
  z = -A' * y;
  tol = 1e-7 * max (1, norm (z));
  free = norm (z(1:K.f));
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
