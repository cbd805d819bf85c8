function ref = cvxopt_solve (A, b, c, K, tol, runs, kkt)
  % Solves the socpsolve problem (A, b, c, K) with CVXOPT's conelp through
  % cvxopt_reference.py and /usr/bin/python3. ref has fields status (in
  % socpsolve's words: 'solved', 'primal infeasible', 'dual infeasible' or
  % 'unknown'), iter, pobj, dobj, time (median seconds of conelp alone over
  % runs solves), x, y and z; pobj and dobj are +Inf when primal
  % infeasible and -Inf when dual infeasible, as in socpsolve. kkt names conelp's KKT solver ('' for its
  % default).
  if (nargin < 5), tol = 1e-8; end
  if (nargin < 6), runs = 1; end
  if (nargin < 7), kkt = ''; end
  [m, n] = size (A);
  nl = 0; q = [];
  if (isfield (K, 'l')), nl = K.l; end
  if (isfield (K, 'q')), q = K.q(:); end
  [i, j, v] = find (sparse (A));
  stem = tempname ();
  problem = [stem '.problem'];
  result = [stem '.result'];
  cleanup = onCleanup (@() delete_files (problem, result));
  fid = fopen (problem, 'w', 'ieee-le');
  fwrite (fid, [m; n; nl; numel(q); numel(v); q; i(:) - 1; j(:) - 1; v(:); b(:); c(:)], 'double');
  fclose (fid);
  script = fullfile (fileparts (mfilename ('fullpath')), 'cvxopt_reference.py');
  [status, out] = system (sprintf ('/usr/bin/python3 %s %s %s %.17g %d %s', script, ...
                                   problem, result, tol, runs, kkt));
  if (status ~= 0)
    error ('cvxopt_solve: the CVXOPT reference failed:\n%s', out);
  end
  fid = fopen (result, 'r', 'ieee-le');
  r = fread (fid, Inf, 'double');
  fclose (fid);
  names = {'solved', 'primal infeasible', 'dual infeasible', 'unknown'};
  ref.status = names{r(1) + 1};
  ref.iter = r(2);
  ref.pobj = r(3);
  ref.dobj = r(4);
  if (r(1) == 1)
    ref.pobj = Inf; ref.dobj = Inf;
  elseif (r(1) == 2)
    ref.pobj = -Inf; ref.dobj = -Inf;
  end
  ref.time = r(5);
  ref.x = r(6:5+n);
  ref.y = r(6+n:5+n+m);
  ref.z = r(6+n+m:5+2*n+m);
end
