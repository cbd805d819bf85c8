function socp_scaling (kinds, sizes, runs, limit)
  % socpsolve against ECOS on three model kinds grown by factors of about
  % 3 in m, the rows of A:
  %   lp       a sparse LP, n = 2m nonnegative variables;
  %   cones3   m cones of size 3 (n = 3m);
  %   large    4 cones of size m/2 (n = 2m);
  % in each, A has 3 entries per column in a band about the column's
  % place (row j*m/n) plus the identity on its first m columns, and the
  % problem is solved at an interior primal point x0 and dual slack s0
  % (b = A*x0, c = A'*y0 + s0), so that both solvers should say 'solved'.
  % Every solve runs in a fresh process (Octave for socpsolve, after a
  % tiny warm-up solve and the loading of the data; /usr/bin/python3 and
  % bench/ecos_scaling.py for ECOS, after the import and the set-up of
  % its matrices), one thread each, so that its memory is the peak
  % resident size during the solve (VmHWM after) minus the resident size
  % just before (VmRSS); the time is the solve call's wall time
  % (socpsolve's whole call, ecos.solve with its set-up). At each size
  % the two alternate, ours then ECOS and the other way round in turn;
  % the figures are medians of runs solves where m <= 1e4 and of one run
  % above. A series stops after the first size where a solve took more
  % than limit seconds (default 60). Then, per kind, the exponent p of
  % time ~ m^p (least squares of log time on log m) for both, and the
  % same for the memory, over all the sizes and over m >= 1e4 for time. Run with the MEX commands on the path, e.g.
  %   scripts/octave.sh --eval \
  %     "addpath('build/octave'); addpath('bench'); socp_scaling()"
  %   ... socp_scaling({'lp'}, [1e3, 3e3], 3)
  % socp_scaling('solve', MATFILE, RESULT) is the child's own entry.
  if (nargin >= 1 && ischar (kinds) && strcmp (kinds, 'solve'))
    solve_child (sizes, runs);
    return;
  end
  if (nargin < 1 || isempty (kinds))
    kinds = {'lp', 'cones3', 'large'};
  end
  if (nargin < 2 || isempty (sizes))
    sizes = [1e3, 3e3, 1e4, 3e4, 1e5];
  end
  if (nargin < 3 || isempty (runs))
    runs = 3;
  end
  if (nargin < 4)
    limit = 60;
  end
  here = fileparts (mfilename ('fullpath'));
  root = fileparts (here);
  mexdir = fileparts (which ('coneipm'));
  if (isempty (mexdir))
    error ('socp_scaling: coneipm is not on the path (addpath the build''s folder).');
  end
  work = tempname ();
  mkdir (work);
  cleanup = onCleanup (@() remove_folder (work));
  octave = sprintf (['OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 CONEKERNELS_THREADS=1 %s --eval ' ...
                     '"addpath(''%s''); addpath(''%s''); socp_scaling(''solve'', ''%%s'', ''%%s'')"'], ...
                    fullfile (root, 'scripts', 'octave.sh'), mexdir, here);
  python = sprintf ('/usr/bin/python3 %s %%s %%s', fullfile (here, 'ecos_scaling.py'));
  load_start = load_average ();
  fprintf ('started %s UTC, load average %s\n', utc_now (), load_start);
  rows = {};
  for k = 1:numel (kinds)
    for s = 1:numel (sizes)
      m = round (sizes(s));
      [A, b, c, K] = generate (kinds{k}, m);
      matfile = fullfile (work, 'problem.mat');
      save (matfile, 'A', 'b', 'c', 'K', '-v7');
      peerfile = fullfile (work, 'problem');
      write_peer_problem (peerfile, A, b, c, K);
      nr = runs;
      if (m > 1e4)
        nr = 1;
      end
      R = cell (2, nr);
      for r = 1:nr
        order = [1, 2];
        if (mod (r + s, 2) == 1)
          order = [2, 1];
        end
        for who = order
          result = fullfile (work, 'result');
          if (who == 1)
            R{1, r} = run_child (sprintf (octave, matfile, result), result);
          else
            R{2, r} = run_child (sprintf (python, peerfile, result), result);
          end
        end
      end
      row = summarize (kinds{k}, m, size (A, 2), K, nr, R);
      rows{end + 1} = row;
      fprintf ('%s m=%d: ours %s %.3g s %.1f MB, ECOS %s %.3g s %.1f MB\n', kinds{k}, m, ...
               row.status{1}, row.time(1), row.mem(1), row.status{2}, row.time(2), row.mem(2));
      if (any (cellfun (@(x) x.time, R(:)) > limit))
        fprintf ('%s: a solve took over %g s at m = %d; the series stops here\n', kinds{k}, limit, m);
        break;
      end
    end
  end
  print_table (rows, kinds, load_start);
end

function [A, b, c, K] = generate (kind, m)
  % The kind's problem with m rows, from a seed of its own.
  seed = m + 7 * find (strcmp (kind, {'lp', 'cones3', 'large'}));
  rand ('state', seed);
  randn ('state', seed);
  K = struct ('f', 0, 'l', 0, 'q', zeros (1, 0));
  switch (kind)
    case 'lp'
      n = 2 * m;
      K.l = n;
    case 'cones3'
      n = 3 * m;
      K.q = 3 * ones (1, m);
    case 'large'
      q = round (m / 2);
      K.q = q * ones (1, 4);
      n = sum (K.q);
    otherwise
      error ('socp_scaling: no kind ''%s'' (lp, cones3, large).', kind);
  end
  band = 20;
  j = reshape (repmat (1:n, 3, 1), [], 1);
  centre = floor ((j - 1) * m / n);
  i = mod (centre + floor (rand (3 * n, 1) * band) - band / 2, m) + 1;
  A = sparse (i, j, randn (3 * n, 1), m, n) + [speye(m), sparse(m, n - m)];
  x0 = interior (K, n);
  s0 = interior (K, n);
  b = A * x0;
  c = A' * randn (m, 1) + s0;
end

function x = interior (K, n)
  % A point inside the cones: linear entries in [0.5, 1.5]; in each cone
  % a head of 1 and the rest of norm 0.5 in a random direction.
  x = 0.5 + rand (n, 1);
  if (isempty (K.q))
    return;
  end
  q = K.q(:);
  id = repmat (0, n - K.l, 1);
  heads = cumsum ([1; q(1:end - 1)]);
  id(heads) = 1;
  id = cumsum (id);
  tail = true (n - K.l, 1);
  tail(heads) = false;
  v = randn (n - K.l, 1);
  norms = sqrt (accumarray (id(tail), v(tail) .^ 2, [numel(q), 1]));
  v(tail) = 0.5 * v(tail) ./ norms(id(tail));
  v(heads) = 1;
  x(K.l + 1:end) = v;
end

function write_peer_problem (file, A, b, c, K)
  % The problem in ecos_peer.py's PROBLEM format.
  [m, n] = size (A);
  [i, j, v] = find (A);
  fid = fopen (file, 'w', 'ieee-le');
  fwrite (fid, [m; n; K.f; K.l; numel(K.q); 0; numel(v); K.q(:); i(:) - 1; j(:) - 1; v(:); b(:); c(:)], ...
          'double');
  fclose (fid);
end

function r = run_child (command, result)
  % One child process; its result line read and parsed.
  r = struct ('status', 'error', 'iter', NaN, 'time', NaN, 'mem', NaN, 'below', false, 'path', '-');
  if (exist (result, 'file'))
    delete (result);
  end
  [code, out] = system (command);
  if (code ~= 0 || ~exist (result, 'file'))
    r.status = sprintf ('error (exit %d)', code);
    fprintf ('child failed: %s\n%s\n', command, out);
    return;
  end
  fid = fopen (result, 'r');
  line = fgetl (fid);
  fclose (fid);
  [status, rest] = strtok (line);
  v = sscanf (rest, '%f');
  % v: flag, iter, pobj, seconds, rss, hwm before, hwm after (kB)
  r.status = strrep (status, '_', ' ');
  r.iter = v(2);
  r.time = v(4);
  r.mem = (v(7) - v(5)) / 1024;
  r.below = v(7) <= v(6);
  words = strsplit (strtrim (rest), ' ');
  if (numel (words) > 7)
    r.path = words{8};
  end
end

function solve_child (matfile, result)
  % In a fresh Octave: a tiny solve (loads the solver), the data, then
  % one timed solve between two readings of /proc/self/status.
  here = fileparts (mfilename ('fullpath'));
  addpath (fullfile (fileparts (here), 'toolbox'), '-end');
  quiet = struct ('verbose', false);
  socpsolve ([0, 1, 1], 2, [1; 0; 0], struct ('q', 3), quiet);
  data = load (matfile);
  rss = status_kb ('VmRSS');
  hwm = status_kb ('VmHWM');
  start = tic;
  [~, ~, info] = socpsolve (data.A, data.b, data.c, data.K, quiet);
  seconds = toc (start);
  peak = status_kb ('VmHWM');
  fid = fopen (result, 'w');
  fprintf (fid, '%s %d %d %.17g %.17g %d %d %d %s\n', strrep (info.status, ' ', '_'), 0, info.iter, ...
           info.pobj, seconds, rss, hwm, peak, info.path);
  fclose (fid);
end

function kb = status_kb (field)
  % A field of /proc/self/status in kB, -1 when it cannot be read.
  kb = -1;
  fid = fopen ('/proc/self/status', 'r');
  if (fid < 0)
    return;
  end
  line = fgetl (fid);
  while (ischar (line))
    if (strncmp (line, [field ':'], numel (field) + 1))
      kb = sscanf (line(numel (field) + 2:end), '%d');
      break;
    end
    line = fgetl (fid);
  end
  fclose (fid);
end

function row = summarize (kind, m, n, K, nr, R)
  % Medians over the runs; the statuses and iterations of the last run.
  row = struct ('kind', kind, 'm', m, 'n', n, 'cones', cone_words (K), 'runs', nr);
  row.status = {R{1, end}.status, R{2, end}.status};
  row.iter = [R{1, end}.iter, R{2, end}.iter];
  row.path = R{1, end}.path;
  for w = 1:2
    row.time(w) = median (cellfun (@(x) x.time, R(w, :)));
    row.mem(w) = median (cellfun (@(x) x.mem, R(w, :)));
    row.below(w) = any (cellfun (@(x) x.below, R(w, :)));
  end
end

function s = cone_words (K)
  if (isempty (K.q))
    s = sprintf ('l %d', K.l);
  else
    s = sprintf ('%d q of %d', numel (K.q), K.q(1));
  end
end

function print_table (rows, kinds, load_start)
  fprintf ('\nsocpsolve against ECOS, each solve in a fresh process on one thread (OPENBLAS_NUM_THREADS=OMP_NUM_THREADS=CONEKERNELS_THREADS=1)\n');
  fprintf ('load average %s at the start, %s at the end (%s UTC); medians of the runs column\n', ...
           load_start, load_average (), utc_now ());
  fprintf ('memory: VmHWM after the solve - VmRSS before it, MB (* where the peak did not pass the process''s earlier one: a bound)\n');
  head = ['| kind | m | n | cones | runs | path | status | ECOS status | iter | ECOS iter | time s | ECOS time s | ' ...
          'time / ECOS | memory MB | ECOS memory MB | memory / ECOS |'];
  fprintf ('%s\n%s\n', head, regexprep (head, '[^|]+', '---'));
  for k = 1:numel (rows)
    r = rows{k};
    mark = {'', '*'};
    fprintf ('| %s | %d | %d | %s | %d | %s | %s | %s | %d | %d | %.3g | %.3g | %.2f | %.1f%s | %.1f%s | %.2f |\n', ...
             r.kind, r.m, r.n, r.cones, r.runs, r.path, r.status{1}, r.status{2}, r.iter(1), r.iter(2), ...
             r.time(1), r.time(2), r.time(1) / r.time(2), r.mem(1), mark{r.below(1) + 1}, ...
             r.mem(2), mark{r.below(2) + 1}, r.mem(1) / r.mem(2));
  end
  fprintf ('\nfitted exponents p of time ~ m^p and memory ~ m^p (least squares in logs), over all the sizes run and over m >= 1e4\n');
  head = ['| kind | sizes | time p | ECOS time p | memory p | ECOS memory p | ' ...
          'time p, m >= 1e4 | ECOS time p, m >= 1e4 | sizes not solved |'];
  fprintf ('%s\n%s\n', head, regexprep (head, '[^|]+', '---'));
  for k = 1:numel (kinds)
    sel = rows(cellfun (@(r) strcmp (r.kind, kinds{k}), rows));
    if (isempty (sel))
      continue;
    end
    m = cellfun (@(r) r.m, sel);
    t = cell2mat (cellfun (@(r) r.time, sel(:), 'UniformOutput', false));
    b = cell2mat (cellfun (@(r) r.mem, sel(:), 'UniformOutput', false));
    big = m >= 1e4;
    unsolved = {};
    for r = 1:numel (sel)
      names = {'ours', 'ECOS'};
      for w = 1:2
        if (~strcmp (sel{r}.status{w}, 'solved'))
          unsolved{end + 1} = sprintf ('%s at %d', names{w}, sel{r}.m);
        end
      end
    end
    if (isempty (unsolved))
      unsolved = {'-'};
    end
    fprintf ('| %s | %d-%d | %s | %s | %s | %s | %s | %s | %s |\n', kinds{k}, min (m), max (m), ...
             slope (m, t(:, 1)), slope (m, t(:, 2)), slope (m, b(:, 1)), slope (m, b(:, 2)), ...
             slope (m(big), t(big, 1)), slope (m(big), t(big, 2)), strjoin (unsolved, ', '));
  end
end

function s = slope (m, y)
  % The least-squares slope of log y on log m, '-' with fewer than two
  % positive finite figures.
  ok = isfinite (y(:)) & y(:) > 0;
  if (sum (ok) < 2)
    s = '-';
    return;
  end
  x = log (m(ok));
  p = [x(:), ones(sum (ok), 1)] \ log (y(ok));
  s = sprintf ('%.2f', p(1));
end

function s = utc_now ()
  [~, s] = system ('date -u +%Y-%m-%dT%H:%M');
  s = strtrim (s);
end

function remove_folder (folder)
  if (exist (folder, 'dir'))
    if (numel (dir (folder)) > 2)
      delete (fullfile (folder, '*'));
    end
    rmdir (folder);
  end
end
