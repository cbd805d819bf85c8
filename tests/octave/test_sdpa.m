function test_sdpa (~, ~)
  % read_sdpa and write_sdpa: problems written and read back to the bit
  % (linear blocks and several matrix blocks, numbers that need all 17
  % digits); a file in the format's looser forms against the A, b, c, K
  % it stands for; a second-order cone written as its arrow block solved
  % to the same value; a table of malformed files, each error naming its
  % line; the SDPLIB files' sizes against SDPLIB's table, truss1 in detail.
  addpath (fullfile (fileparts (fileparts (fileparts (mfilename ('fullpath')))), 'toolbox'), '-end');
  t = tally ();
  file = [tempname() '.dat-s'];
  cleanup = onCleanup (@() delete_files (file));

  % round trips: K, then the seed of the random data
  odd = [1/3; -pi; 1e-300; -4.9e-324; 1e300; 2^53 + 2; -0.1];
  cases = {struct('l', 5), 1; struct('s', 4), 2; struct('l', 3, 's', [3, 1, 5, 2]), 3; ...
           struct('s', [1, 1, 1]), 4; struct('l', 1, 's', 7), 5};
  for k = 1:rows (cases)
    K = cases{k, 1};
    rand ('state', cases{k, 2});
    [A, b, c] = random_problem (K, 6);
    A(1, 1) = odd(1 + mod (k, numel (odd)));   % x(1) is linear or on a diagonal
    c(end) = odd(1 + mod (k + 3, numel (odd)));
    b(1:2) = odd([1 + mod(k + 1, numel (odd)), 1 + mod(k + 5, numel (odd))]);
    write_sdpa (file, A, b, c, K);
    [A2, b2, c2, K2] = read_sdpa (file);
    t = tally (t, isequal (A2, A) && isequal (b2, b) && isequal (c2, c) && isequal (K2, fill (K)), ...
               sprintf ('round trip %d (K %s): read_sdpa (write_sdpa (...)) differs', k, disp_k (K)));
    % and the file read and written again is the same text
    text = fileread (file);
    write_sdpa (file, A2, b2, c2, K2);
    t = tally (t, strcmp (fileread (file), text), sprintf ('round trip %d: the file written again differs', k));
  end

  % the looser forms: comments, punctuation, the vector c on two lines,
  % entries in the lower triangle, a diagonal block between matrix blocks,
  % blank lines, CR LF line ends
  write_text (file, sprintf (['"comment\r\n* comment\r\n2 = mDIM\r\n3 = nBLOCK\r\n(2, -3, 1)\r\n{1.5,\r\n-2}\r\n' ...
                     '0 1 2 1 3.25\r\n\r\n0 2 3 3 -1\r\n1 1 1 1 2\r\n1 3 1 1 4\r\n2 2 1 1 5\r\n2 1 2 2 -6\r\n']));
  [A, b, c, K] = read_sdpa (file);
  % x = [diagonal block (3); 2-by-2 block (4); 1-by-1 block (1)]
  t = tally (t, isequal (K, struct ('l', 3, 's', [2, 1])) && isequal (b, [1.5; -2]) ...
                && isequal (c, [0; 0; 1; 0; -3.25; -3.25; 0; 0]) ...
                && isequal (full (A), [0 0 0, 2 0 0 0, 4; 5 0 0, 0 0 0 -6, 0]) && issparse (A), ...
             sprintf ('the looser forms: K %s, b %s, c %s, A %s', disp_k (K), mat2str (b), mat2str (c'), mat2str (full (A))));

  % the least x0 >= norm([x1 x2]) with x1 + x2 = 2 is sqrt(2); written with
  % K.q, it comes back as a 3-by-3 block of the same value
  write_sdpa (file, [0 1 1], 2, [1; 0; 0], struct ('q', 3));
  [A, b, c, K] = read_sdpa (file);
  [~, ~, info] = conesolve (A, b, c, K, struct ('verbose', false));
  t = tally (t, isequal (K, struct ('l', 0, 's', 3)) && strcmp (info.status, 'solved') ...
                && abs (info.pobj - sqrt (2)) < 1e-7, ...
             sprintf ('the cone as an arrow block: K %s, %s, pobj %.10g', disp_k (K), info.status, info.pobj));

  % malformed files: text, the line named, the message
  head = '1\n2\n2 -2\n1\n';
  bad = {'', 1, 'the file ends before m';
         '"only a comment\n', 1, 'the file ends before m';
         'x\n1\n2\n1\n', 1, 'm must be a positive integer, not "x"';
         '0\n1\n2\n\n', 1, 'm must be a positive integer, not "0"';
         '1\n1.5\n2\n1\n', 2, 'the number of blocks must be a positive integer, not "1.5"';
         '1\n1\n', 2, 'the file ends before the block sizes';
         '1\n2\n2 0\n1\n', 3, 'the block sizes must be nonzero integers';
         '1\n1\n2 3\n1\n', 3, '1 block sizes expected, 2 given';
         '1\n1\n2\n', 3, 'the file ends before the entries of c';
         '1\n1\n2\n1 2\n', 4, '1 entries of c expected, 2 given';
         '1\n1\n2\nz\n', 4, 'the entries of c must be numbers, not "z"';
         [head '0 1 1 1 1\n1 1 1 2\n'], 6, 'an entry is "k block i j value", not "1 1 1 2"';
         [head '0 1 1 1 1\n1 1 1 2 abc\n'], 6, 'an entry is "k block i j value", not "1 1 1 2 abc"';
         [head '1 1 1 2 1.5.3\n'], 5, 'an entry is "k block i j value", not "1 1 1 2 1.5.3"';
         [head '0 1 1 1 1\n* a comment\n'], 6, 'an entry is "k block i j value", not "\* a comment"';
         [head '2 1 1 1 1\n'], 5, 'the matrix number must be an integer in 0..1';
         [head '0.5 1 1 1 1\n'], 5, 'the matrix number must be an integer in 0..1';
         [head '1 3 1 1 1\n'], 5, 'the block must be an integer in 1..2';
         [head '1 1 1 3 1\n'], 5, 'the row and column must be integers within the block''s size';
         [head '1 2 0 0 1\n'], 5, 'the row and column must be integers within the block''s size';
         [head '1 2 1 2 1\n'], 5, 'a diagonal block \(negative size\) has only entries with i = j';
         [head '1 1 1 1 NaN\n'], 5, 'the value must be finite';
         [head '1 1 1 2 1\n0 1 1 1 1\n1 1 2 1 3\n'], 7, 'entry \(1, 2\) of block 1 of F_1 is also given on line 5'};
  for k = 1:rows (bad)
    write_text (file, sprintf (bad{k, 1}));
    message = '(no error)';
    try
      read_sdpa (file);
    catch err
      message = err.message;
    end
    expected = sprintf ('read_sdpa: %s line %d: %s.', file, bad{k, 2}, bad{k, 3});
    t = tally (t, ~isempty (regexp (message, ['^' regexptranslate('escape', sprintf ('read_sdpa: %s line %d: ', file, bad{k, 2})) ...
                                              bad{k, 3} '\.$'], 'once')), ...
               sprintf ('malformed file %d: "%s" instead of "%s"', k, message, expected));
  end
  message = '(no error)';
  try
    read_sdpa ([file '.missing.gz']);
  catch err
    message = err.message;
  end
  t = tally (t, strcmp (message, sprintf ('read_sdpa: cannot open %s.missing.gz.', file)), ['a missing file: ' message]);

  % the SDPLIB files: m and n as SDPLIB states them, the linear blocks of
  % arch*, ss30 and the sizes of truss1 in full
  [folder, looked] = sdplib_folder ();
  if (isempty (folder))
    fprintf ('test_sdpa: the SDPLIB files skipped: %s.\n', looked);
    tally (t, 'test_sdpa');
    return;
  end
  for p = sdplib_problems ()'
    [A, b, c, K] = read_sdpa (fullfile (folder, [p.name '.dat-s.gz']));
    n = K.l + sum (K.s);
    t = tally (t, size (A, 1) == p.m && numel (b) == p.m && n == p.n ...
                  && numel (c) == K.l + sum (K.s .^ 2) && size (A, 2) == numel (c), ...
               sprintf ('%s: m %d, n %d (SDPLIB: %d, %d)', p.name, size (A, 1), n, p.m, p.n));
  end
  [A, b, c, K] = read_sdpa (fullfile (folder, 'arch0.dat-s.gz'));
  t = tally (t, isequal (K, struct ('l', 174, 's', 161)), ['arch0: K ' disp_k(K)]);
  [A, b, c, K] = read_sdpa (fullfile (folder, 'truss1.dat-s.gz'));
  % its c_F, F_0 = -I on block 7 (order 1), F_6 = -I on the first six
  % 2-by-2 blocks' (1, 1) entries and 1 on block 7
  F6 = [repmat([-1 0 0 0], 1, 6), 1];
  t = tally (t, isequal (K, struct ('l', 0, 's', [2 2 2 2 2 2 1])) && isequal (b, [-1; 0; -2; 0; 0; 0]) ...
                && isequal (c, [zeros(24, 1); 1]) && isequal (full (A(6, :)), F6) && nnz (A) == 37, ...
             sprintf ('truss1: K %s, b %s, nnz(A) %d', disp_k (K), mat2str (b'), nnz (A)));
  tally (t, 'test_sdpa');
end

function [A, b, c] = random_problem (K, m)
  % A random problem of K with symmetric rows on the matrix blocks.
  K = fill (K);
  n = K.l + sum (K.s .^ 2);
  A = sprand (m, n, 0.4);
  c = rand (n, 1) - 0.5;
  at = K.l;
  for order = K.s
    j = at + (1:order ^ 2);
    for k = 1:m
      X = reshape (full (A(k, j)), order, order);
      A(k, j) = reshape (X + X', 1, []);
    end
    X = reshape (c(j), order, order);
    c(j) = reshape (X + X', [], 1);
    at = at + order ^ 2;
  end
  b = rand (m, 1) - 0.5;
end

function K = fill (K)
  % K as read_sdpa gives it: both fields, K.s a row.
  if (~isfield (K, 'l'))
    K.l = 0;
  end
  if (~isfield (K, 's'))
    K.s = zeros (1, 0);
  end
  K = struct ('l', K.l, 's', K.s);
end

function s = disp_k (K)
  s = '';
  for f = fieldnames (K)'
    s = sprintf ('%s %s = %s', s, f{1}, mat2str (K.(f{1})));
  end
end

function write_text (file, text)
  fid = fopen (file, 'w');
  fwrite (fid, text);
  fclose (fid);
end
