function out = solver_baseline (action, varargin)
  % The solver's recorded figures per model, against which the benchmarks
  % print now/baseline:
  %   file = solver_baseline ('file', set)    the baseline of set 'socp'
  %          (socpsolve_bench's models) or 'sdp' (sdp_bench's) in bench/
  %   B = solver_baseline ('read', file)      [] when there is no file;
  %          else fields header, name (cell), time, iter, pobj, status (cell)
  %   solver_baseline ('write', file, runs, peers, names, time, iter, pobj, status)
  %          one line per model: name, median seconds, iterations,
  %          objective, status; the first line says the commit, the date,
  %          the machine, its load average, the threads and peers, the
  %          solvers the runs were interleaved with (the same solver runs
  %          faster alone on the small models: compare like with like)
  %   r = solver_baseline ('ratio', B, name, t)   t over the baseline's
  %          time of the model name, NaN when it has none
  switch (action)
    case 'file'
      names = struct ('socp', 'baseline_559a993.txt', 'sdp', 'baseline_559a993_sdp.txt');
      out = fullfile (fileparts (mfilename ('fullpath')), names.(varargin{1}));
    case 'read'
      out = read_file (varargin{1});
    case 'write'
      write_file (varargin{:});
    case 'ratio'
      [B, name, t] = varargin{:};
      out = NaN;
      if (~isempty (B))
        k = find (strcmp (B.name, name), 1);
        if (~isempty (k) && B.time(k) > 0)
          out = t / B.time(k);
        end
      end
    otherwise
      error ('solver_baseline: unknown action ''%s''.', action);
  end
end

function B = read_file (file)
  B = [];
  fid = fopen (file, 'r');
  if (fid < 0)
    return;
  end
  B = struct ('header', '', 'name', {{}}, 'time', [], 'iter', [], 'pobj', [], 'status', {{}});
  line = fgetl (fid);
  while (ischar (line))
    if (strncmp (line, '%', 1))
      if (isempty (B.header))
        B.header = strtrim (line(2:end));
      end
    elseif (~isempty (strtrim (line)))
      % name seconds iterations objective status (the status may hold spaces)
      [name, rest] = strtok (line);
      v = sscanf (rest, '%f %f %f', 3);
      words = strsplit (strtrim (rest), ' ');
      B.name{end + 1} = name;
      B.time(end + 1) = v(1);
      B.iter(end + 1) = v(2);
      B.pobj(end + 1) = v(3);
      B.status{end + 1} = strjoin (words(4:end), ' ');
    end
    line = fgetl (fid);
  end
  fclose (fid);
end

function write_file (file, runs, peers, names, time, iter, pobj, status)
  % the solver's commit: the last to change anything but the benchmarks,
  % tests, scripts and documents
  root = fileparts (fileparts (mfilename ('fullpath')));
  others = ''':!bench'' '':!tests'' '':!scripts'' '':!doc'' '':!*.md'' '':!NEWS''';
  [~, commit] = system (sprintf ('git -C %s log -1 --format=%%h -- . %s 2>/dev/null', root, others));
  [~, head] = system (sprintf ('git -C %s rev-parse --short HEAD 2>/dev/null', root));
  [commit, head] = deal (strtrim (commit), strtrim (head));
  if (isempty (commit))
    commit = 'unknown';
  elseif (~strcmp (commit, head))
    commit = sprintf ('%s (the last to change the solver; HEAD %s)', commit, head);
  end
  [~, dirty] = system (sprintf ('git -C %s status --porcelain -- . %s 2>/dev/null', root, others));
  if (~isempty (strtrim (dirty)))
    commit = [commit ' with uncommitted changes'];
  end
  [~, cpu] = system ('grep -m1 ''model name'' /proc/cpuinfo | sed ''s/.*: //''');
  fid = fopen (file, 'w');
  if (fid < 0)
    error ('solver_baseline: cannot write %s.', file);
  end
  fprintf (fid, ['%% commit %s, %s, %d cores %s, load average %s, threads OPENBLAS_NUM_THREADS=%s ' ...
                 'OMP_NUM_THREADS=%s CONEKERNELS_THREADS=%s, %d runs interleaved with %s, medians\n'], commit, ...
           datestr (now (), 'yyyy-mm-dd HH:MM'), nproc_count (), strtrim (cpu), load_average (), ...
           getenv ('OPENBLAS_NUM_THREADS'), getenv ('OMP_NUM_THREADS'), getenv ('CONEKERNELS_THREADS'), runs, peers);
  fprintf (fid, '%% model seconds iterations objective status\n');
  for i = 1:numel (names)
    fprintf (fid, '%s %.6g %d %.12g %s\n', names{i}, time(i), iter(i), pobj(i), status{i});
  end
  fclose (fid);
end

function n = nproc_count ()
  [~, s] = system ('getconf _NPROCESSORS_ONLN');
  n = str2double (s);
end
