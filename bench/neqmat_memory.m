function neqmat_memory ()
  % NEQMAT_MEMORY  Peak memory of one neqmat call in Octave, m = 1500, for
  % 1, 10 and 40 blocks of 5 columns, dense and sparse A and AAT.
  %
  %   scripts/octave.sh --eval "addpath('build/octave'); addpath('bench'); neqmat_memory"
  %
  % Linux only: the process's peak resident size (VmHWM) is reset through
  % /proc/self/clear_refs just before the call, so the figure is the peak
  % during the call less the resident size before it. The last column is
  % 3*m*p doubles, the vectors of the blocks.
  m = 1500; nk = 5;
  printf ("neqmat, one call, m = %d, blocks of %d columns (Octave, MiB)\n", m, nk);
  printf ("%-14s %4s %16s %12s %12s %16s\n", "A, AAT", "p", "peak in call", "output", ...
          "beyond it", "3*m*p doubles");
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
      before = reset_peak ();
      M = neqmat (A, AAT, x, z, blk);
      peak = status_kib ("VmHWM") * 1024 - before;
      if (sparse_inputs)
        label = "sparse, sparse";
      else
        label = "dense, dense";
      end
      printf ("%-14s %4d %16.1f %12.1f %12.1f %16.1f\n", label, p, peak / 2^20, ...
              numel (M) * 8 / 2^20, (peak - numel (M) * 8) / 2^20, 3 * m * p * 8 / 2^20);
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
  bytes = status_kib ("VmRSS") * 1024;
end

function kib = status_kib (field)
  text = fileread ("/proc/self/status");
  tok = regexp (text, [field ':\s*(\d+)\s*kB'], "tokens", "once");
  kib = str2double (tok{1});
end
