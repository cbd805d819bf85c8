function [ref, sol] = cvxopt_model (model, runs, limit)
  % Solves a model of socp_models or sdp_models in its own form with
  % CVXOPT's conelp (cvxopt_models.py under /usr/bin/python3). ref has
  % fields status ('solved', 'primal infeasible', 'dual infeasible' or
  % 'unknown'), iter, pobj, dobj (+Inf when primal infeasible, -Inf when
  % dual infeasible) and time, the median seconds of conelp alone over
  % runs solves (1). sol, when asked for, has the last solve's x, s, z and
  % y (the model has no rows of A that depend on the others). With limit
  % (seconds) the run is stopped after that long: status 'time cap',
  % time limit, NaN elsewhere.
  if (nargin < 2)
    runs = 1;
  end
  if (nargin < 3)
    limit = [];
  end
  [gi, gj, gv] = find (model.G);
  [ai, aj, av] = find (model.A);
  n = numel (model.c);
  stem = tempname ();
  problem = [stem '.model'];
  result = [stem '.result'];
  solution = [stem '.solution'];
  cleanup = onCleanup (@() delete_files (problem, result, solution));
  fid = fopen (problem, 'w', 'ieee-le');
  fwrite (fid, [n; size(model.G, 1); size(model.A, 1); model.dims.l; numel(model.dims.q); ...
                numel(gv); numel(av); model.dims.q(:); gi(:) - 1; gj(:) - 1; gv(:); ...
                ai(:) - 1; aj(:) - 1; av(:); model.h(:); model.b(:); model.c(:)], 'double');
  if (isfield (model.dims, 's') && ~isempty (model.dims.s))
    fwrite (fid, [numel(model.dims.s); model.dims.s(:)], 'double');
  end
  fclose (fid);
  script = fullfile (fileparts (mfilename ('fullpath')), 'cvxopt_models.py');
  command = sprintf ('/usr/bin/python3 %s %s %s %d', script, problem, result, runs);
  if (nargout > 1)
    command = [command ' ' solution];
  end
  if (~isempty (limit))
    command = sprintf ('timeout %g %s', limit, command);
  end
  [status, out] = system (command);
  if (status == 124 && ~isempty (limit))
    ref = struct ('status', 'time cap', 'iter', NaN, 'pobj', NaN, 'dobj', NaN, 'time', limit);
    sol = struct ('x', NaN, 's', NaN, 'z', NaN, 'y', NaN);
    return;
  end
  if (status ~= 0)
    error ('cvxopt_model: the CVXOPT run failed:\n%s', out);
  end
  fid = fopen (result, 'r');
  name = fgetl (fid);
  r = fscanf (fid, '%f');
  fclose (fid);
  ref = struct ('status', name, 'iter', r(1), 'pobj', r(2), 'dobj', r(3), 'time', r(4));
  if (nargout > 1)
    fid = fopen (solution, 'r', 'ieee-le');
    v = fread (fid, Inf, 'double');
    fclose (fid);
    mG = size (model.G, 1);
    sizes = cumsum ([0, n, mG, mG, size(model.A, 1)]);
    sol = struct ('x', v(sizes(1) + 1:sizes(2)), 's', v(sizes(2) + 1:sizes(3)), ...
                  'z', v(sizes(3) + 1:sizes(4)), 'y', v(sizes(4) + 1:sizes(5)));
  end
end
