function neqmat_threads (threads, csv, rounds, builds)
  % NEQMAT_THREADS  One process's part of bench/neqmat_threads.py: neqmat
  % on five workloads against the closed form in m-code, and a streaming
  % sum over the same AAT, interleaved, in a session whose BLAS and neqmat
  % run on the given number of threads (the driver sets
  % OPENBLAS_NUM_THREADS and CONEKERNELS_THREADS and pins the process to
  % as many cores with taskset).
  %
  %   neqmat_threads (T, F, R)   R interleaved rounds; into the CSV file F
  %                              a line per figure: what, workload, round,
  %                              value (seconds of neqmat, of the formula,
  %                              of the sum; the bytes and operations that
  %                              neqmat must do, once per workload; the
  %                              rate of arithmetic, once)
  %   neqmat_threads (T, F, R, B)   the builds named in the cell B (such
  %                              as {'neqmat', 'neqmat_mex'}) instead of
  %                              neqmat alone
  %
  % Needs neqmat and bench/neqmat_rates.mex (the streaming sum on T
  % threads and the rate of multiplications and additions, both built
  % with the commands' flags) on the path. With T > 1, every call of
  % neqmat and of the formula comes right after a BLAS-3 product of order
  % 500 (what a solver does before it), outside the time, and the
  % streaming sum after a pause of 0.2 s, so that the BLAS's idle threads,
  % which spin for about 0.1 s after a threaded call, have gone to sleep.
  if (nargin < 4)
    builds = {'neqmat'};
  end
  w = workloads ();
  % The product before each call, when the BLAS has threads to wake.
  G = [];
  if (threads > 1)
    G = rand (500);
  end
  fid = fopen (csv, 'w');
  fprintf (fid, 'what,workload,round,value\n');
  for k = 1:numel (w)
    rand ('seed', k);
    [args, vec] = neqmat_problem ('density', w{k}.m, w{k}.p, w{k}.nk, w{k}.density);
    want = vec ();
    f = cell (1, numel (builds));
    for b = 1:numel (builds)
      f{b} = str2func (builds{b});
      got = f{b} (args{:});
      if (~(max (abs (got(:) - want(:))) <= 1e-9 * max (1, max (abs (want(:))))))
        error ('neqmat_threads: %s and the formula differ on %s', builds{b}, w{k}.name);
      end
    end
    AAT = args{2};
    [aat_bytes, bytes, ops] = must_do (AAT, w{k});
    fprintf (fid, 'aat_bytes,%s,0,%.9g\nbytes,%s,0,%.9g\nops,%s,0,%.9g\n', w{k}.name, ...
             aat_bytes, w{k}.name, bytes, w{k}.name, ops);
    for r = 1:rounds
      for b = 1:numel (builds)
        fb = f{b};
        fprintf (fid, '%s,%s,%d,%.9g\n', builds{b}, w{k}.name, r, ...
                 after_blas3 (@() fb (args{:}), G));
      end
      fprintf (fid, 'formula,%s,%d,%.9g\n', w{k}.name, r, after_blas3 (vec, G));
      if (threads > 1)
        pause (0.2);
      end
      fprintf (fid, 'sum,%s,%d,%.9g\n', w{k}.name, r, ...
               after_blas3 (@() neqmat_rates ('sum', AAT, threads), []));
    end
    clear args vec AAT got want f fb;
  end
  if (threads > 1)
    pause (0.2);
  end
  fprintf (fid, 'arith,-,0,%.9g\n', neqmat_rates ('arith', threads, 0.2));
  fclose (fid);
end

% The five workloads: dense A unless density < 1 (sparse A and AAT).
function w = workloads ()
  c = {{'dense m=1000 50 cones of 20', 1000, 50, 20, 1}, ...
       {'sparse 2% m=1000 10 cones of 100', 1000, 10, 100, 0.02}, ...
       {'dense m=1000 10 cones of 50', 1000, 10, 50, 1}, ...
       {'dense m=500 20 cones of 30', 500, 20, 30, 1}, ...
       {'dense m=500 150 cones of 3', 500, 150, 3, 1}};
  w = cell (1, numel (c));
  for k = 1:numel (c)
    w{k} = struct ('name', c{k}{1}, 'm', c{k}{2}, 'p', c{k}{3}, 'nk', c{k}{4}, ...
                   'density', c{k}{5});
  end
end

% What neqmat cannot do with less: read AAT (values, and for sparse AAT
% the row indices and column starts) and write the m x m result once;
% and, in the order of operations the command keeps, per entry of each
% block of all eight terms two operations of term 1 (for sparse AAT, on
% its stored entries only) and 17 of terms 2 to 8 (the 34 operations of
% an entry and its mirror together, which share their symmetric terms).
function [aat_bytes, bytes, ops] = must_do (AAT, w)
  m = w.m;
  if (issparse (AAT))
    aat_bytes = 16 * nnz (AAT) + 8 * (size (AAT, 2) + 1);
    term_one = 2 * nnz (AAT);
  else
    aat_bytes = 8 * numel (AAT);
    term_one = 2 * numel (AAT);
  end
  bytes = aat_bytes + 8 * m * m;
  ops = term_one + 17 * w.p * m * m;
end

% Seconds of one call of f, the mean over calls for at least 20 ms; with
% G, each call right after the product G*G.
function t = after_blas3 (f, G)
  n = 0;
  t = 0;
  while (t < 0.02)
    if (~isempty (G))
      H = G * G; %#ok<NASGU>
    end
    t0 = tic ();
    r = f (); %#ok<NASGU>
    t = t + toc (t0);
    n = n + 1;
  end
  t = t / n;
end

