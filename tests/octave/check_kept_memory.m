function check_kept_memory (cap_mib)
  % CHECK_KEPT_MEMORY  The memory the commands keep between calls, in
  % a fresh session with one build of them on the path: after large calls
  % of each (twice, results cleared), the resident memory that clearing
  % them gives back, and the resident memory the session holds beyond what
  % it held before the first call, must each be at most cap_mib MiB for all
  % of them together. Commands are called by name: a function handle would keep
  % a module loaded.
  names = {'jprod', 'jquot', 'neqmat', 'hquot', 'congquot', 'coneipm'};
  rand ('seed', 5);
  x = rand (2e6, 1) + 2;
  v = rand (2e6, 1);
  A = sparse (blkdiag (rand (400), rand (400)));
  E = sparse (blkdiag (ones (400), ones (400)));
  B = rand (1500, 300);
  AAT = rand (1500, 1500 * 10);
  calls = {'jprod', {x, v, 2e6}; 'jprod', {x, v, 1000 * ones(1, 2000)};
           'jquot', {x, v, 2e6}; 'jquot', {x, v, 1000 * ones(1, 2000)};
           'neqmat', {B, AAT, x(1:300), x(1:300), 30 * ones(1, 10)};
           'hquot', {A, E, [400 400]};
           'congquot', {A, A, E, [400 400]};
           'coneipm', {[1 1 1 0; 0 1 0 1], [2; 1], [1; 0; 0; 2], struct('l', 1, 'q', 3), ...
                       struct('verbose', false, 'maxit', 50)}};
  t = tally ();
  y = 0;
  clear y;
  before = status_bytes ('VmRSS');
  for round = 1:2
    for c = 1:rows (calls)
      y = feval (calls{c, 1}, calls{c, 2}{:});
      clear y;
    end
  end
  kept = status_bytes ('VmRSS');
  for c = 1:numel (names)
    clear (names{c});
  end
  after = status_bytes ('VmRSS');
  cap = cap_mib * 2^20;
  printf ('  kept between calls: %.1f MB more than before the first call; clearing them gave back %.1f MB; cap %.1f MB\n', ...
          (kept - before) / 1e6, (kept - after) / 1e6, cap / 1e6);
  t = tally (t, kept - after <= cap, sprintf ('clear gave back %.1f MB', (kept - after) / 1e6));
  t = tally (t, kept - before <= cap, sprintf ('kept %.1f MB', (kept - before) / 1e6));
  tally (t, 'check_kept_memory');
end
