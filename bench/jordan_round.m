function jordan_round (runs, datadir)
  % JORDAN_ROUND  One round of bench/jordan_peers.py in Octave: the embedded
  % jprod and jquot (the oct-files on the path), every m-code form of
  % bench/jordan_mcode.m for the same result, and the builtin x .* v (one
  % fresh output of the same size), on one block of 10^6 and of 10^7, 1000
  % blocks of 100 and 10^5 blocks of 3, each timed runs times interleaved.
  % Prints one line per workload and command,
  %   TIME name,command,embedded,fastest,form,accumarray,builtin
  % (medians, seconds per call): fastest is the quickest form for the
  % workload's block structure, form its name, accumarray the form for any
  % block structure. With datadir, writes each workload's x and v and both
  % commands' results there (raw doubles) for the peer to check its own.
  rand ('seed', 1);
  w = [1 1e6; 1 1e7; 1000 100; 1e5 3];
  for k = 1:rows (w)
    K = w(k, 1);
    n = w(k, 2);
    x = interior_cone (K, n);
    v = 2 * rand (K * n, 1) - 1;
    blk = n * ones (1, K);
    name = sprintf ('%d x %d', K, n);
    for cmd = {'jprod', 'jquot'}
      f = str2func (cmd{1});
      forms = jordan_mcode (cmd{1}, x, v, K, n);
      y = f (x, v, blk);
      for i = 1:numel (forms)
        check (name, cmd{1}, forms(i).name, y, forms(i).column (forms(i).run ()));
      end
      if (nargin >= 2)
        write_doubles (fullfile (datadir, sprintf ('%s_%d_%d.bin', cmd{1}, K, n)), y);
        write_doubles (fullfile (datadir, sprintf ('x_%d_%d.bin', K, n)), x);
        write_doubles (fullfile (datadir, sprintf ('v_%d_%d.bin', K, n)), v);
      end
      clear y;
      timed (@() f (x, v, blk));
      nf = numel (forms);
      t = zeros (runs, nf + 2);
      for r = 1:runs
        t(r, 1) = timed (@() f (x, v, blk));
        for i = 1:nf
          t(r, 1 + i) = timed (forms(i).run);
        end
        t(r, nf + 2) = timed (@() x .* v);
      end
      med = median (t, 1);
      general = strcmp ({forms.name}, 'accumarray');
      special = find (~general);
      [fastest, i] = min (med(1 + special));
      printf ('TIME %s,%s,%.9g,%.9g,%s,%.9g,%.9g\n', name, cmd{1}, med(1), fastest, ...
              forms(special(i)).name, med(1 + find (general)), med(end));
    end
  end
end

% The m-code's result as a column against the command's.
function check (name, cmd, form, y, got)
  d = max (abs (got - y));
  if (! (d <= 1e-9 * max (max (abs (y)), 1)))
    error ('jordan_round: %s on %s: m-code form %s and command differ by %g', cmd, name, form, d);
  end
end

function write_doubles (file, a)
  fid = fopen (file, 'w');
  fwrite (fid, a, 'double');
  fclose (fid);
end
