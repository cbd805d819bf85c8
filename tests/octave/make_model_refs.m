function make_model_refs (file)
  % Solves every model of socp_models('all') with CVXOPT (cvxopt_model) and
  % writes socp_models_ref.txt beside this script (or file): one line per
  % model, "name; status; pobj; dobj; iterations". Prints each model's
  % standard-form size, status, iterations and CVXOPT's seconds, and stops
  % at a status other than the model's own.
  here = fileparts (mfilename ('fullpath'));
  if (nargin < 1)
    file = fullfile (here, 'socp_models_ref.txt');
  end
  M = socp_models ('all');
  lines = cell (numel (M), 1);
  fprintf ('%-32s %6s %6s %6s  %-18s %5s %8s\n', 'model', 'm', 'n', 'K.f', 'CVXOPT', 'iter', 'seconds');
  for k = 1:numel (M)
    [A, b, c, K] = socp_standard_form (M(k));
    ref = cvxopt_model (M(k));
    fprintf ('%-32s %6d %6d %6d  %-18s %5d %8.3f\n', M(k).name, size (A, 1), size (A, 2), K.f, ...
             ref.status, ref.iter, ref.time);
    if (~strcmp (ref.status, M(k).status))
      error ('make_model_refs: %s: CVXOPT says %s, the model is %s.', M(k).name, ref.status, M(k).status);
    end
    lines{k} = sprintf ('%s; %s; %.17g; %.17g; %d', M(k).name, ref.status, ref.pobj, ref.dobj, ref.iter);
  end
  [~, release] = system ('/usr/bin/python3 -c "import cvxopt; print(cvxopt.__version__)"');
  fid = fopen (file, 'w');
  fprintf (fid, '%% CVXOPT %s on socp_models(''all''), written by make_model_refs.m:\n', strtrim (release));
  fprintf (fid, '%% name; status; primal objective; dual objective; iterations\n');
  fprintf (fid, '%s\n', lines{:});
  fclose (fid);
end
