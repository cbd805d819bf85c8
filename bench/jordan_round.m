function jordan_round (runs, datadir)
  % JORDAN_ROUND  One round of bench/jordan_peers.py in Octave: the embedded
  % jprod and jquot (the oct-files on the path) and the m-code a user would
  % write for the same result, on one block of 10^6, 1000 blocks of 100 and
  % 10^5 blocks of 3, each timed runs times interleaved. Prints one line
  % per workload and command, "TIME name,command,embedded,fastest,accumarray"
  % (medians, seconds per call): fastest is the quickest form for the
  % workload's block structure (one block: the formula on the block's
  % entries; equal sizes: the blocks as the rows of a matrix), accumarray
  % the form for any block structure (block ids by cumsum, sums by
  % accumarray). With datadir, writes each workload's x and v and both
  % commands' results there (raw doubles) for the peer to check its own.
  rand ('seed', 1);
  w = [1 1e6; 1000 100; 1e5 3];
  for k = 1:rows (w)
    K = w(k, 1);
    n = w(k, 2);
    x = interior_cone (K, n);
    v = 2 * rand (K * n, 1) - 1;
    blk = n * ones (1, K);
    % What each m-code form is given, made outside the timed code as a
    % user makes it once per solve: the blocks as rows, the block ids.
    X = reshape (x, n, K).';
    V = reshape (v, n, K).';
    id = reshape (repmat (1:K, n, 1), [], 1);
    first = (0:K-1)' * n + 1;
    name = sprintf ('%d x %d', K, n);
    F = jordan_mcode ();
    for cmd = {'jprod', 'jquot'}
      f = str2func (cmd{1});
      if (K == 1)
        fastest = F.([cmd{1} '_one_block']);
        fast = @() fastest (x, v);
      else
        fastest = F.([cmd{1} '_rows']);
        fast = @() fastest (X, V);
      end
      general = F.([cmd{1} '_accumarray']);
      any_blocks = @() general (x, v, id, first);
      y = f (x, v, blk);
      check (name, cmd{1}, y, fast (), K, n);
      check (name, cmd{1}, y, any_blocks (), 1, K * n);
      if (nargin >= 2)
        write_doubles (fullfile (datadir, sprintf ('%s_%d_%d.bin', cmd{1}, K, n)), y);
        write_doubles (fullfile (datadir, sprintf ('x_%d_%d.bin', K, n)), x);
        write_doubles (fullfile (datadir, sprintf ('v_%d_%d.bin', K, n)), v);
      end
      timed (@() f (x, v, blk));
      t = zeros (runs, 3);
      for r = 1:runs
        t(r, 1) = timed (@() f (x, v, blk));
        t(r, 2) = timed (fast);
        t(r, 3) = timed (any_blocks);
      end
      med = median (t, 1);
      printf ('TIME %s,%s,%.9g,%.9g,%.9g\n', name, cmd{1}, med);
    end
  end
end

% The m-code's result, in blocks as rows (K x n) or as a column, against the
% command's.
function check (name, cmd, y, got, K, n)
  if (K > 1)
    got = reshape (got.', [], 1);
  end
  d = max (abs (got - y));
  if (! (d <= 1e-9 * max (max (abs (y)), 1)))
    error ('jordan_round: %s on %s: m-code and command differ by %g', cmd, name, d);
  end
end

function write_doubles (file, a)
  fid = fopen (file, 'w');
  fwrite (fid, a, 'double');
  fclose (fid);
end
