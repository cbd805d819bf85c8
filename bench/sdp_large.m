function sdp_large (runs, which)
  % conesolve against CSDP on the large semidefinite models of
  % sdp_models('huge'): a max-cut relaxation of order 2000 and a Lovasz
  % theta problem with m = 7000 (or those of `which`: indices into them,
  % or models of sdp_models).
  % Both on one thread (start Octave with OPENBLAS_NUM_THREADS=1), runs
  % rounds interleaved, the first solver alternating; per model the
  % statuses, iterations, median seconds (ours info.time; CSDP's wall
  % time less that of a one-variable problem) and peak memory: ours the
  % peak resident size during the solve (VmHWM reset through
  % /proc/self/clear_refs) minus the size before, CSDP's peak resident
  % size (/usr/bin/time) minus that of the one-variable problem. Linux
  % only. E.g.
  %   OPENBLAS_NUM_THREADS=1 scripts/octave.sh --eval \
  %     "addpath('build/octave'); addpath('bench'); sdp_large(1)"
  if (nargin < 1)
    runs = 1;
  end
  root = fileparts (fileparts (mfilename ('fullpath')));
  addpath (fullfile (root, 'toolbox'), '-end');
  addpath (fullfile (root, 'tests', 'octave'));
  if (nargin >= 2 && isstruct (which))
    M = which;
  else
    M = sdp_models ('huge');
    if (nargin >= 2)
      M = M(which);
    end
  end
  dir = tempname ();
  mkdir (dir);
  cleanup = onCleanup (@() remove_folder (dir));
  one = fullfile (dir, 'one.dat-s');
  write_sdpa (one, 1, 1, 1, struct ('l', 1));
  fprintf ('one thread each: OPENBLAS_NUM_THREADS=%s here, csdp OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1; %d rounds, medians; load %s\n', ...
           getenv ('OPENBLAS_NUM_THREADS'), runs, load_text ());
  fprintf ('| model | m | order | ours status, iter | CSDP status, iter | ours s | CSDP s | ours / CSDP | ours peak MB | CSDP peak MB | ours / CSDP | objectives |\n');
  fprintf ('|---|---|---|---|---|---|---|---|---|---|---|---|\n');
  for i = 1:numel (M)
    [A, b, c, K] = socp_standard_form (M(i));
    file = fullfile (dir, [M(i).name '.dat-s']);
    % CSDP on the model's dual in standard form (its primal objective is
    % the model's, negated): the models have no equalities
    write_sdpa (file, M(i).G', -M(i).c, M(i).h, struct ('l', M(i).dims.l, 'q', M(i).dims.q, 's', M(i).dims.s));
    t = nan (2, runs);
    mem = t;
    for r = 1:runs
      order = [1 2];
      if (mod (r, 2) == 0)
        order = [2 1];
      end
      for s = order
        if (s == 1)
          before = reset_peak ();
          [~, ~, info] = conesolve (A, b, c, K, struct ('verbose', false));
          mem(1, r) = status_bytes ('VmHWM') - before;
          t(1, r) = info.time;
          ours = sprintf ('%s, %d', info.status, info.iter);
          pobj = info.pobj;
        else
          [w0, m0] = csdp_run (one, dir);
          [w1, m1, out] = csdp_run (file, dir);
          t(2, r) = max (w1 - w0, 0);
          mem(2, r) = m1 - m0;
          iters = regexp (out, 'Iter:\s*(\d+)', 'tokens');
          value = regexp (out, 'Dual objective value:\s*(\S+)', 'tokens', 'once');
          cobj = str2double (value{1});
          csdp = sprintf ('%s, %s', ternary (isempty (strfind (out, 'Success: SDP solved')), 'not solved', 'solved'), ...
                          iters{end}{1});
        end
      end
    end
    tm = median (t, 2);
    mm = median (mem, 2) / 2^20;
    fprintf ('| %s | %d | %d | %s | %s | %.3g | %.3g | %.2f | %.0f | %.0f | %.2f | %.9g, %.9g |\n', M(i).name, ...
             numel (M(i).c), max (K.s), ours, csdp, tm(1), tm(2), tm(1) / tm(2), mm(1), mm(2), mm(1) / mm(2), pobj, cobj);
  end
end

function [wall, peak, out] = csdp_run (file, dir)
  % csdp's wall time and peak resident size in bytes (GNU time's %M, KB)
  report = fullfile (dir, 'time.txt');
  command = sprintf ('cd %s && OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/time -f %%M -o %s csdp %s', ...
                     dir, report, file);
  start = tic;
  [~, out] = system (command);
  wall = toc (start);
  peak = 1024 * str2double (strtrim (fileread (report)));
end

function bytes = reset_peak ()
  fid = fopen ('/proc/self/clear_refs', 'w');
  if (fid < 0)
    error ('sdp_large: cannot reset the peak resident size (/proc/self/clear_refs).');
  end
  fprintf (fid, '5');
  fclose (fid);
  bytes = status_bytes ('VmRSS');
end

function remove_folder (folder)
  files = dir (fullfile (folder, '*'));
  for k = 1:numel (files)
    if (~files(k).isdir)
      delete (fullfile (folder, files(k).name));
    end
  end
  rmdir (folder);
end

function v = ternary (c, a, b)
  if (c)
    v = a;
  else
    v = b;
  end
end

function s = load_text ()
  s = '-';
  fid = fopen ('/proc/loadavg', 'r');
  if (fid >= 0)
    s = strtrim (fgetl (fid));
    fclose (fid);
  end
end
