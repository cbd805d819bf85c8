function neqmat_memory ()
  % NEQMAT_MEMORY  Peak memory of one neqmat call in Octave, m = 1500, for
  % 1, 10 and 40 blocks of 5 columns, dense and sparse A and AAT.
  %
  %   scripts/octave.sh --eval "addpath('build/octave'); addpath('bench'); neqmat_memory"
  %
  % Linux only: the process's peak resident size (VmHWM) is reset through
  % /proc/self/clear_refs just before the call, so the figure is the peak
  % during the call less the resident size before it. The module is
  % loaded afresh (clear neqmat drops the blocks its host keeps for reuse)
  % and called once on a tiny problem first, so that neither its loading
  % nor blocks of an earlier call count. The C library's heap reuses freed
  % memory without the resident size growing, and by default serves large
  % blocks from it once a large mapped block has been freed; run with
  % GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072 (make bench does), so
  % that every block of 128 KiB or more is mapped when allocated and
  % unmapped when freed, and the figure holds every such block the call
  % touches (smaller ones may be reused memory and go uncounted). Each
  % call is made twice, the module loaded afresh each time: the first
  % figure also holds what a first call of its kind touches once a session
  % (the BLAS library's buffers, code pages). The last
  % column is 3*m*p doubles, the vectors of the blocks.
  addpath (fullfile (fileparts (fileparts (mfilename ('fullpath'))), 'tests', 'octave'));
  m = 1500; nk = 5;
  tunables = getenv ("GLIBC_TUNABLES");
  if (isempty (strfind (tunables, "mmap_threshold")))
    printf ("(GLIBC_TUNABLES sets no mmap_threshold: large blocks may reuse freed heap memory, and the figures be low)\n");
  end
  threads = getenv ("CONEKERNELS_THREADS");
  if (isempty (threads))
    threads = "default";
  end
  printf ("neqmat, one call, m = %d, blocks of %d columns (Octave, MiB, CONEKERNELS_THREADS %s)\n", ...
          m, nk, threads);
  printf ("%-14s %4s %12s %12s %20s %16s\n", "A, AAT", "p", "peak in call", "output", ...
          "beyond it: 1st, 2nd", "3*m*p doubles");
  for sparse_inputs = [false true]
    for p = [1 10 40]
      rand ("seed", 1);
      n = nk * p;
      if (sparse_inputs)
        A = sprand (m, n, 0.01);
      else
        A = rand (m, n) - 0.5;
      end
      AAT = zeros (m, 0);
      if (sparse_inputs)
        AAT = sparse (AAT);
      end
      blocks = cell (1, p);
      for k = 1:p
        Ak = A(:, (k-1)*nk+1:k*nk);
        blocks{k} = Ak * Ak';
      end
      AAT = [blocks{:}];
      clear blocks Ak;
      x = repmat ([3; 0.5 * ones(nk-1, 1)], p, 1);
      z = repmat ([2.5; 0.1 * ones(nk-1, 1)], p, 1);
      blk = nk * ones (1, p);
      peak = zeros (1, 2);
      for again = 1:2
        clear neqmat;
        M = neqmat ([1 1], 1, [2; 1], [2; 1], 2);
        clear M;
        before = reset_peak ();
        M = neqmat (A, AAT, x, z, blk);
        peak(again) = status_bytes ("VmHWM") - before;
      end
      if (sparse_inputs)
        label = "sparse, sparse";
      else
        label = "dense, dense";
      end
      output = numel (M) * 8;
      printf ("%-14s %4d %12.1f %12.1f %11.1f %8.1f %16.1f\n", label, p, peak(2) / 2^20, ...
              output / 2^20, (peak - output) / 2^20, 3 * m * p * 8 / 2^20);
      clear M A AAT;
    end
  end
end

% Resets the peak resident size to the current one and returns it in bytes.
function bytes = reset_peak ()
  fid = fopen ("/proc/self/clear_refs", "w");
  if (fid < 0)
    error ("neqmat_memory: cannot reset the peak resident size (/proc/self/clear_refs).");
  end
  fprintf (fid, "5");
  fclose (fid);
  bytes = status_bytes ("VmRSS");
end
