function kept_memory ()
  % KEPT_MEMORY  The memory each embedded command keeps between calls: in a
  % fresh session, the resident memory that `clear NAME` gives back after
  % one large call (the module's own pages and the blocks its host keeps for
  % reuse, which it trims to 10 MiB when a call ends, so that the six keep
  % at most 64 MiB together; tests/octave/check_kept_memory.m checks that
  % figure for all of them in one session). Commands are called
  % by name: a function handle would keep the module loaded. Needs the
  % embedded oct-files on the path.
  addpath (fullfile (fileparts (fileparts (mfilename ('fullpath'))), 'tests', 'octave'));
  x = rand (1e6, 1) + 2;
  v = rand (1e6, 1);
  A = sparse (blkdiag (rand (300), rand (300)));
  E = sparse (blkdiag (ones (300), ones (300)));
  B = rand (1000, 200);
  calls = {'jprod', {x, v, 1e6};
           'jquot', {x, v, 1e6};
           'neqmat', {B, rand(1000, 5000), x(1:200), x(1:200), 40 * ones(1, 5)};
           'hquot', {A, E, [300 300]};
           'congquot', {A, A, E, [300 300]}};
  printf ('Memory the embedded commands keep between calls (RSS given back by clear NAME):\n');
  for c = 1:rows (calls)
    y = feval (calls{c, 1}, calls{c, 2}{:});
    clear y;
    before = status_bytes ('VmRSS');
    clear (calls{c, 1});
    printf ('  %-9s %6.1f MB\n', calls{c, 1}, (before - status_bytes ('VmRSS')) / 1e6);
  end
  printf ('  (cap of the blocks kept for reuse: 10 MiB = 10.5 MB per command, 64 MiB = 67.1 MB for\n');
  printf ('  all six; unloading also asks the C library to give its free memory back, Octave''s\n');
  printf ('  own included, so this is an upper bound)\n');
end
