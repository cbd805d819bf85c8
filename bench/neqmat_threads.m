function neqmat_threads (runs)
  % NEQMAT_THREADS  neqmat on its default thread count against the
  % vectorized formula on the BLAS library's threads, interleaved in one
  % session, with neqmat on one thread beside them.
  %
  %   OPENBLAS_NUM_THREADS=15 scripts/octave.sh --eval \
  %     "addpath('build/octave-bench'); addpath('bench'); neqmat_threads (9)"
  %
  % The formula's BLAS runs on as many threads as OPENBLAS_NUM_THREADS gave
  % the session when it started; neqmat's default count comes from the work
  % (CONEKERNELS_THREADS unset). Every figure is the median of the runs,
  % each run timing the three one after another.
  if (nargin < 1)
    runs = 9;
  end
  rand ('seed', 1);
  randn ('seed', 1);
  saved = getenv ('CONEKERNELS_THREADS');
  restore = onCleanup (@() setenv ('CONEKERNELS_THREADS', saved));
  blas = getenv ('OPENBLAS_NUM_THREADS');
  if (isempty (blas))
    blas = 'unset';
  end
  printf ('neqmat, default threads against the vectorized formula (%d cores, OPENBLAS_NUM_THREADS=%s, load average %s)\n', ...
          nproc (), blas, load_average ());
  printf ('  %-36s %14s %14s %14s %9s %9s\n', 'workload', 'default thr.', 'one thread', ...
          'vectorized', 'dflt/vec', 'one/vec');
  for c = {{'sparse', 1000, 50, 20}, {'dense', 1000, 50, 20}, {'sparse', 500, 20, 50}, ...
           {'dense', 500, 20, 50}}
    [storage, m, p, nk] = c{1}{:};
    [args, vec] = neqmat_problem ('blocks', m, p, nk, strcmp (storage, 'sparse'));
    want = vec ();
    unsetenv ('CONEKERNELS_THREADS');
    got = neqmat (args{:});
    if (! (max (abs (got(:) - want(:))) <= 1e-9 * max (1, max (abs (want(:))))))
      error ('neqmat_threads: neqmat and the formula differ on %s m=%d', storage, m);
    end
    t = zeros (runs, 3);
    for r = 1:runs
      unsetenv ('CONEKERNELS_THREADS');
      t(r, 1) = timed (@() neqmat (args{:}));
      setenv ('CONEKERNELS_THREADS', '1');
      t(r, 2) = timed (@() neqmat (args{:}));
      t(r, 3) = timed (vec);
    end
    med = median (t, 1);
    printf ('  %-36s %11.3f ms %11.3f ms %11.3f ms %9.2f %9.2f\n', ...
            sprintf ('%s m=%d p=%d blocks of %d', storage, m, p, nk), med * 1e3, ...
            med(1) / med(3), med(2) / med(3));
  end
  printf ('  (medians of %d interleaved runs; load average after: %s)\n', runs, load_average ());
end
