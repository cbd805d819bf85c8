function compare_builds (old_dir, new_dir, rounds, group)
  % conesolve of two builds on the tests' models, interleaved: each round
  % runs every model in a process of one build, then of the other (the
  % first alternating), each model timed as the median of three solves;
  % prints per model the statuses, iterations, the medians over the rounds
  % and new/old, then the geometric mean and the models more than 10%
  % slower. One BLAS thread. From the source root, e.g.
  %   scripts/octave.sh --eval "addpath('bench'); compare_builds('/tmp/old/build/octave', 'build/octave', 5)"
  % group: 'socp' (socp_models('all')), 'sdp' (sdp_models('all')), 'sdp
  % small' (sdp_models('small')) or 'both' (default).
  if (nargin < 3)
    rounds = 5;
  end
  if (nargin < 4)
    group = 'both';
  end
  root = fileparts (fileparts (mfilename ('fullpath')));
  dirs = {old_dir, new_dir};
  out = {tempname(), tempname()};
  times = {[], []};
  for r = 1:rounds
    order = [1 2];
    if (mod (r, 2) == 0)
      order = [2 1];
    end
    for k = order
      cmd = sprintf (['OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 %s/scripts/octave.sh --eval ' ...
                      '"addpath(''%s''); addpath(''%s/tests/octave''); addpath(''%s/bench''); ' ...
                      'compare_builds_run(''%s'', ''%s'')" > /dev/null 2>&1'], ...
                     root, dirs{k}, root, root, group, out{k});
      if (system (cmd) ~= 0)
        error ('compare_builds: the run of %s failed.', dirs{k});
      end
      R = load (out{k});
      times{k} = [times{k}, R.t(:)];
      names = R.names;
      status{k} = R.status;
      iter{k} = R.iter;
    end
  end
  told = median (times{1}, 2);
  tnew = median (times{2}, 2);
  ratio = tnew ./ told;
  fprintf ('conesolve, %s (old) against %s (new), %d rounds interleaved, one thread, load %s\n', ...
           old_dir, new_dir, rounds, load_text ());
  fprintf ('| model | old status | new status | old iter | new iter | old time | new time | new / old |\n');
  fprintf ('|---|---|---|---|---|---|---|---|\n');
  for i = 1:numel (names)
    fprintf ('| %s | %s | %s | %d | %d | %.2f ms | %.2f ms | %.2f |\n', names{i}, status{1}{i}, ...
             status{2}{i}, iter{1}(i), iter{2}(i), 1e3 * told(i), 1e3 * tnew(i), ratio(i));
  end
  fprintf ('new / old, geometric mean over %d models: %.2f; worst %.2f\n', numel (names), ...
           exp (mean (log (ratio))), max (ratio));
  slow = find (ratio > 1.1);
  fprintf ('more than 10%% slower: %d', numel (slow));
  for i = slow(:)'
    fprintf (' %s (%.2f)', names{i}, ratio(i));
  end
  fprintf ('\n');
  delete (out{1});
  delete (out{2});
end

function s = load_text ()
  fid = fopen ('/proc/loadavg', 'r');
  s = '?';
  if (fid >= 0)
    s = strtrim (fgetl (fid));
    fclose (fid);
  end
end
