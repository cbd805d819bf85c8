function make_sdp_refs (file, runs, group)
  % Solves every model of sdp_models(group) (default 'all') with CVXOPT
  % (cvxopt_model, runs solves each, default 3) and writes
  % sdp_models_ref.txt beside this script (or file, when not empty): one
  % line per model, "name; status; iterations; pobj; dobj; seconds", the
  % seconds the median of conelp alone over the runs (on one thread; a
  % figure of the machine that wrote the file, for orientation only). Prints each model's standard-form size, status,
  % iterations and seconds, and stops at a status other than the model's
  % own, and when theta of the Petersen graph is not 4 or that of C5 not
  % sqrt(5).
  here = fileparts (mfilename ('fullpath'));
  if (nargin < 1 || isempty (file))
    file = fullfile (here, 'sdp_models_ref.txt');
  end
  if (nargin < 2)
    runs = 3;
  end
  if (nargin < 3)
    group = 'all';
  end
  known = struct ('name', {'theta_petersen', 'theta_c5'}, 'value', {4, sqrt(5)});
  M = sdp_models (group);
  lines = cell (numel (M), 1);
  fprintf ('%-26s %7s %7s %5s %-16s  %-18s %5s %9s\n', 'model', 'm', 'n', 'K.f', 'K.s', 'CVXOPT', ...
           'iter', 'seconds');
  for k = 1:numel (M)
    [A, b, c, K] = socp_standard_form (M(k));
    ref = cvxopt_model (M(k), runs);
    fprintf ('%-26s %7d %7d %5d %-16s  %-18s %5d %9.3f\n', M(k).name, size (A, 1), size (A, 2), K.f, ...
             orders (K), ref.status, ref.iter, ref.time);
    if (~strcmp (ref.status, M(k).status))
      error ('make_sdp_refs: %s: CVXOPT says %s, the model is %s.', M(k).name, ref.status, M(k).status);
    end
    fact = known(strcmp ({known.name}, M(k).name));
    if (~isempty (fact) && abs (ref.pobj - fact.value) > 1e-6 * fact.value)
      error ('make_sdp_refs: %s: CVXOPT finds %.12g, the graph''s theta is %.12g.', M(k).name, ...
             ref.pobj, fact.value);
    end
    lines{k} = sprintf ('%s; %s; %d; %.17g; %.17g; %.4g', M(k).name, ref.status, ref.iter, ...
                        ref.pobj, ref.dobj, ref.time);
  end
  [~, release] = system ('/usr/bin/python3 -c "import cvxopt; print(cvxopt.__version__)"');
  fid = fopen (file, 'w');
  fprintf (fid, '%% CVXOPT %s on sdp_models(''%s''), written by make_sdp_refs.m (conelp, tolerances 1e-8, one thread):\n', ...
           strtrim (release), group);
  fprintf (fid, '%% name; status; iterations; primal objective; dual objective; median seconds of %d\n', runs);
  fprintf (fid, '%s\n', lines{:});
  fclose (fid);
end

function s = orders (K)
  s = '-';
  if (isfield (K, 's'))
    s = mat2str (K.s);
  end
end
