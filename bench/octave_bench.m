function octave_bench (runs, csv, mode)
  % OCTAVE_BENCH  The commands in Octave, in each of their builds, against
  % the vectorized Octave code a user would write for the same result (for
  % jprod and jquot every form of bench/jordan_mcode.m, the fastest taken).
  %
  %   octave_bench           (5 runs)
  %   octave_bench (R)       R runs
  %   octave_bench (R, F)    also write the medians to the CSV file F
  %   octave_bench (R, F, 'embedded')
  %                          only the embedded oct-files, and for the large
  %                          results a builtin making one of the same size
  %                          (x .* v, A ./ E, A + E): medians to F, no table
  %                          (compare_hosts.py runs this in rounds between
  %                          runs of the substitute host)
  %
  % Needs on the path the embedded oct-files (NAME.oct), the plain MEX files
  % renamed NAME_mex.mex and the embedded MEX gateways renamed
  % NAME_gateway.mex (make bench puts them into build/octave-bench), so that
  % all three builds run in one session. Every workload runs each build and
  % the vectorized code interleaved, R times; the tables show medians. Then
  % the fixed cost of one tiny call of each build against a builtin
  % (bench/kept_memory.m measures the memory kept between calls).
  if (nargin < 1)
    runs = 5;
  end
  rand ('seed', 1);
  randn ('seed', 1);
  % neqmat on one thread, as the vectorized code runs on one BLAS thread.
  saved_threads = getenv ('CONEKERNELS_THREADS');
  setenv ('CONEKERNELS_THREADS', '1');
  restore = onCleanup (@() setenv ('CONEKERNELS_THREADS', saved_threads));
  builds = {'', '_mex', '_gateway'};
  embedded_only = nargin >= 3 && strcmp (mode, 'embedded');
  if (embedded_only)
    builds = {''};
  end
  nb = numel (builds);
  w = workloads ();
  results = {};
  for k = 1:numel (w)
    c = w{k};
    cmd = func2str (c.run);
    [args, vec] = c.make ();
    if (isstruct (vec))
      % several m-code forms (jprod, jquot): each checked as a column, each
      % timed, the fastest taken
      forms = vec;
      want = forms(1).column (forms(1).run ());
      for i = 2:numel (forms)
        check ([c.name ' (form ' forms(i).name ')'], forms(i).column (forms(i).run ()), want);
      end
    else
      forms = struct ('name', 'vectorized', 'run', vec, 'column', @(y) y);
      want = vec ();
    end
    f = cell (1, nb);
    for b = 1:nb
      f{b} = str2func ([cmd builds{b}]);
      check ([c.name ' (' cmd builds{b} ')'], f{b} (args{:}), want);
    end
    clear want;
    nf = numel (forms);
    % Each figure is a mean over 20 ms of calls; in the 'embedded' mode,
    % as the substitute host's benchmark does, over at least 0.2 s after
    % as long a warm-up, so that a fresh session's first calls (memory the
    % C library maps in) weigh no more there than they do here.
    least = 0.02 + 0.18 * embedded_only;
    if (embedded_only)
      timed (@() f{1} (args{:}), least);
    end
    t = zeros (runs, 3 + nf);
    for r = 1:runs
      for b = 1:nb
        t(r, b) = timed (@() f{b} (args{:}), least);
      end
      if (! embedded_only)
        for i = 1:nf
          t(r, 3 + i) = timed (forms(i).run);
        end
      elseif (! isempty (c.peer))
        t(r, 4) = timed (@() c.peer (args), least);
      else
        t(r, 4) = NaN;
      end
    end
    med = median (t, 1);
    if (! embedded_only)
      [med(4), best] = min (med(4:end));
      if (nf > 1)
        printf ('  %s: the fastest m-code form is %s\n', c.name, forms(best).name);
      end
    end
    med = med(1:4);
    results(end+1, :) = {c.name, med, c.target, c.versus};
    if (! embedded_only)
      printf ('  measured %s\n', c.name);
      fflush (stdout);
    end
  end
  if (embedded_only)
    fid = fopen (csv, 'w');
    fprintf (fid, 'workload,embedded,builtin\n');
    for k = 1:rows (results)
      fprintf (fid, '%s,%.9g,%.9g\n', results{k, 1}, results{k, 2}([1 4]));
    end
    fclose (fid);
    return;
  end
  printf ('\nThe commands in Octave %s (medians of %d interleaved runs, one BLAS thread):\n', ...
          OCTAVE_VERSION, runs);
  printf ('  %-52s %11s %11s %11s %11s %7s %7s %7s\n', 'workload', 'embedded', 'plain MEX', ...
          'gateway', 'vectorized', 'emb/vec', 'emb/MEX', 'target');
  for k = 1:rows (results)
    [name, med, target, versus] = results{k, :};
    if (strcmp (versus, 'vectorized'))
      ratio = med(1) / med(4);
    else
      ratio = med(1) / med(2);
    end
    mark = '';
    if (ratio > target)
      mark = '!';
    end
    printf ('  %-52s %11s %11s %11s %11s %7.2f %7.2f %7s\n', name, fmt (med(1)), fmt (med(2)), ...
            fmt (med(3)), fmt (med(4)), med(1) / med(4), med(1) / med(2), ...
            sprintf ('%s%.2f', mark, target));
  end
  printf ('  (embedded: oct-files; gateway: the embedded MEX gateway, MATLAB''s form; vectorized:\n');
  printf ('  for jprod and jquot the fastest of the m-code forms of bench/jordan_mcode.m for the\n');
  printf ('  block structure, named above the table (bench/jordan_peers.py: also CVXOPT); target:\n');
  printf ('  on emb/vec for jprod, jquot and neqmat, on emb/MEX for hquot and congquot; ''!''\n');
  printf ('  marks a missed target. neqmat on one thread, CONEKERNELS_THREADS=1.)\n');

  fixed = fixed_costs (runs);
  if (nargin >= 2)
    fid = fopen (csv, 'w');
    fprintf (fid, 'workload,embedded,plain_mex,gateway,vectorized\n');
    for k = 1:rows (results)
      fprintf (fid, '%s,%.9g,%.9g,%.9g,%.9g\n', results{k, 1}, results{k, 2});
    end
    fprintf (fid, 'fixed cost,%.9g,%.9g,%.9g,%.9g\n', fixed);
    fclose (fid);
  end
end

% Seconds per call of jprod and jquot on three entries and of hquot on a
% 2 x 2 block, in each build, and of the builtin x .* v, each in a loop of
% its own (no function handle between); the loops interleaved, runs times.
% Returns jprod's figures (the CSV's row).
function t = fixed_costs (runs)
  x = [3; 1; 2];
  v = [1; 2; 3];
  A = [1 2; 2 1];
  E = [2 3; 3 4];
  N = 20000;
  s = zeros (runs, 10);
  for r = 1:runs
    t0 = tic (); for i = 1:N, y = jprod (x, v, 3); end, s(r, 1) = toc (t0) / N;
    t0 = tic (); for i = 1:N, y = jprod_mex (x, v, 3); end, s(r, 2) = toc (t0) / N;
    t0 = tic (); for i = 1:N, y = jprod_gateway (x, v, 3); end, s(r, 3) = toc (t0) / N;
    t0 = tic (); for i = 1:N, y = jquot (x, v, 3); end, s(r, 4) = toc (t0) / N;
    t0 = tic (); for i = 1:N, y = jquot_mex (x, v, 3); end, s(r, 5) = toc (t0) / N;
    t0 = tic (); for i = 1:N, y = jquot_gateway (x, v, 3); end, s(r, 6) = toc (t0) / N;
    t0 = tic (); for i = 1:N, y = hquot (A, E, 2); end, s(r, 7) = toc (t0) / N;
    t0 = tic (); for i = 1:N, y = hquot_mex (A, E, 2); end, s(r, 8) = toc (t0) / N;
    t0 = tic (); for i = 1:N, y = hquot_gateway (A, E, 2); end, s(r, 9) = toc (t0) / N;
    t0 = tic (); for i = 1:N, y = x .* v; end, s(r, 10) = toc (t0) / N;
  end
  m = median (s, 1);
  printf ('\nFixed cost of one call (medians of %d interleaved loops of %d calls; load average %s):\n', ...
          runs, N, load_average ());
  printf ('  %-22s %11s %11s %11s\n', '', 'embedded', 'plain MEX', 'gateway');
  names = {'jprod on 3 entries', 'jquot on 3 entries', 'hquot on a 2 x 2 block'};
  for k = 1:3
    printf ('  %-22s %11s %11s %11s\n', names{k}, fmt (m(3*k-2)), fmt (m(3*k-1)), fmt (m(3*k)));
  end
  printf ('  builtin x .* v %s\n', fmt (m(10)));
  t = m([1 2 3 10]);
end

function check (name, got, want)
  if (! issparse (want) && numel (got) == numel (want) && columns (want) > 1 && columns (got) == 1)
    want = reshape (want.', [], 1);  % blocks as rows
  end
  if (issparse (want) != issparse (got) || any (size (got) != size (want)))
    error ('octave_bench: %s: command and vectorized code differ in shape', name);
  end
  scale = max (abs (want(:)));
  d = max (abs (full (got(:) - want(:))));
  if (! (d <= 1e-9 * max (scale, 1)))
    error ('octave_bench: %s: command and vectorized code differ by %g', name, d);
  end
end

function s = fmt (t)
  if (t >= 1e-3)
    s = sprintf ('%.3f ms', t * 1e3);
  else
    s = sprintf ('%.1f us', t * 1e6);
  end
end

function w = workloads ()
  w = {};
  for cmd = {'jprod', 'jquot'}
    for bs = {[1 1e6], [1 1e7], [1000 100], [1e5 3]}
      K = bs{1}(1);
      n = bs{1}(2);
      % At most the fastest m-code's time.
      target = 1.0;
      w{end+1} = struct ('name', sprintf ('%s %d %s of %d', cmd{1}, K, plural (K), n), ...
                         'make', @() make_jordan (cmd{1}, K, n), ...
                         'run', str2func (cmd{1}), 'target', target, 'versus', 'vectorized', ...
                         'peer', @(a) a{1} .* a{2});
    end
  end
  for storage = {'dense', 'sparse'}
    for c = {[200 50 20], [200 5 200], [500 20 50], [500 5 200], [1000 50 20], [1000 5 200]}
      m = c{1}(1);
      p = c{1}(2);
      nk = c{1}(3);
      w{end+1} = struct ('name', sprintf ('neqmat %s m=%d p=%d blocks of %d', storage{1}, m, p, nk), ...
                         'make', @() neqmat_problem ('blocks', m, p, nk, strcmp (storage{1}, 'sparse')), ...
                         'run', @neqmat, 'target', 1.0, 'versus', 'vectorized', 'peer', []);
    end
  end
  for storage = {'dense', 'sparse'}
    d = 1 - 0.98 * strcmp (storage{1}, 'sparse');
    w{end+1} = struct ('name', sprintf ('neqmat %s m=1000 p=10 blocks of 100 (%g%% entries)', storage{1}, 100 * d), ...
                       'make', @() neqmat_problem ('density', 1000, 10, 100, d), ...
                       'run', @neqmat, 'target', 1.0, 'versus', 'vectorized', 'peer', []);
  end
  w{end+1} = struct ('name', 'neqmat portfolio m=1000 2001x1 + 3 cones', ...
                     'make', @() neqmat_problem ('portfolio', 1000, 2001, [1000 1000 1000]), ...
                     'run', @neqmat, 'target', 1.0, 'versus', 'vectorized', 'peer', []);
  w{end+1} = struct ('name', 'hquot dense n=2000', 'make', @() make_hquot_dense (2000), ...
                     'run', @hquot, 'target', 1.0, 'versus', 'mex', 'peer', @(a) a{1} ./ a{2});
  w{end+1} = struct ('name', 'hquot sparse n=20000 blocks of 50', ...
                     'make', @() make_hquot_sparse (400, 50), 'run', @hquot, 'target', 1.0, ...
                     'versus', 'mex', 'peer', @(a) a{1} + a{2});
  w{end+1} = struct ('name', 'congquot 50 blocks of 40', 'make', @() make_congquot (50, 40), ...
                     'run', @congquot, 'target', 1.0, 'versus', 'mex', 'peer', []);
  w{end+1} = struct ('name', 'congquot 4 blocks of 300', 'make', @() make_congquot (4, 300), ...
                     'run', @congquot, 'target', 1.0, 'versus', 'mex', 'peer', []);
end

function s = plural (K)
  if (K == 1)
    s = 'block';
  else
    s = 'blocks';
  end
end

function [args, vec] = make_jordan (cmd, K, n)
  % vec: every m-code form of bench/jordan_mcode.m for the block structure
  % (and the form for any blocks), all timed, the fastest taken.
  x = interior_cone (K, n);
  v = 2 * rand (K * n, 1) - 1;
  blk = n * ones (1, K);
  args = {x, v, blk};
  vec = jordan_mcode (cmd, x, v, K, n);
end

function [args, vec] = make_hquot_dense (n)
  A = 2 * rand (n) - 1;
  l = 1 + rand (n, 1);
  E = l + l';
  args = {A, E, 1};
  vec = @() hquot_dense_vectorized (A, E);
end

function R = hquot_dense_vectorized (A, E)
  L = tril (A ./ E);
  R = L + tril (L, -1)';
end

function [A, Q, E, blk] = block_diagonal (K, n)
  a = cell (1, K);
  q = cell (1, K);
  e = cell (1, K);
  for k = 1:K
    a{k} = 2 * rand (n) - 1;
    q{k} = 2 * rand (n) - 1;
    l = 1 + rand (n, 1);
    e{k} = l + l';
  end
  A = sparse (blkdiag (a{:}));
  Q = sparse (blkdiag (q{:}));
  E = sparse (blkdiag (e{:}));
  blk = n * ones (1, K);
end

function [args, vec] = make_hquot_sparse (K, n)
  A = blockdiag_sparse (K, n);
  l = 1 + rand (K * n, 1);
  [i, j] = find (A);
  E = sparse (i, j, l(i) + l(j), K * n, K * n);
  args = {A, E, n * ones(1, K)};
  vec = @() hquot_sparse_vectorized (A, E);
end

function A = blockdiag_sparse (K, n)
  [r, c] = ndgrid (1:n, 1:n);
  off = repelem ((0:K-1) * n, n * n);
  i = repmat (r(:), K, 1) + off(:);
  j = repmat (c(:), K, 1) + off(:);
  A = sparse (i, j, 2 * rand (numel (i), 1) - 1, K * n, K * n);
end

% A and Evsum store the same pattern: divide the stored values.
function R = hquot_sparse_vectorized (A, E)
  [i, j, a] = find (A);
  [~, ~, e] = find (E);
  R = sparse (i, j, a ./ e, rows (A), columns (A));
end

function [args, vec] = make_congquot (K, n)
  [A, Q, E, blk] = block_diagonal (K, n);
  args = {A, Q, E, blk};
  vec = @() congquot_vectorized (A, Q, E, K, n);
end

% Full blocks stored in full: block k's values are consecutive in storage.
function Z = congquot_vectorized (A, Q, E, K, n)
  [i, j, e] = find (E);
  a = nonzeros (A);
  q = nonzeros (Q);
  z = zeros (size (e));
  c = n * n;
  for k = 1:K
    idx = (k-1)*c+1:k*c;
    Ak = reshape (a(idx), n, n);
    Qk = reshape (q(idx), n, n);
    T = (Qk' * Ak * Qk) ./ reshape (e(idx), n, n)';
    Zk = Qk * T * Qk';
    z(idx) = Zk(:);
  end
  Z = sparse (i, j, z, rows (E), columns (E));
end
