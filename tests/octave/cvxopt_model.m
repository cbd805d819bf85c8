function ref = cvxopt_model (model, runs)
  % Solves a model of socp_models or sdp_models in its own form with
  % CVXOPT's conelp (cvxopt_models.py under /usr/bin/python3). ref has
  % fields status ('solved', 'primal infeasible', 'dual infeasible' or
  % 'unknown'), iter, pobj, dobj (+Inf when primal infeasible, -Inf when
  % dual infeasible) and time, the median seconds of conelp alone over
  % runs solves (1).
  if (nargin < 2)
    runs = 1;
  end
  [gi, gj, gv] = find (model.G);
  [ai, aj, av] = find (model.A);
  n = numel (model.c);
  stem = tempname ();
  problem = [stem '.model'];
  result = [stem '.result'];
  cleanup = onCleanup (@() delete_files (problem, result));
  fid = fopen (problem, 'w', 'ieee-le');
  fwrite (fid, [n; size(model.G, 1); size(model.A, 1); model.dims.l; numel(model.dims.q); ...
                numel(gv); numel(av); model.dims.q(:); gi(:) - 1; gj(:) - 1; gv(:); ...
                ai(:) - 1; aj(:) - 1; av(:); model.h(:); model.b(:); model.c(:)], 'double');
  if (isfield (model.dims, 's') && ~isempty (model.dims.s))
    fwrite (fid, [numel(model.dims.s); model.dims.s(:)], 'double');
  end
  fclose (fid);
  script = fullfile (fileparts (mfilename ('fullpath')), 'cvxopt_models.py');
  [status, out] = system (sprintf ('/usr/bin/python3 %s %s %s %d', script, problem, result, runs));
  if (status ~= 0)
    error ('cvxopt_model: the CVXOPT run failed:\n%s', out);
  end
  fid = fopen (result, 'r');
  name = fgetl (fid);
  r = fscanf (fid, '%f');
  fclose (fid);
  ref = struct ('status', name, 'iter', r(1), 'pobj', r(2), 'dobj', r(3), 'time', r(4));
end
