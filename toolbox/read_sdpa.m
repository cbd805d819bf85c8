function [A, b, c, K] = read_sdpa (file)
% READ_SDPA  Read a semidefinite program in the SDPA sparse format.
%
%   [A, b, c, K] = read_sdpa(file)
%
%   file  name of an SDPA sparse file (.dat-s), or of one compressed by
%         gzip (a name ending in .gz).
%   A, b, c, K  the problem in conesolve's form
%           minimize c'*x  subject to  A*x = b,  x in K,
%         K.l the entries of the diagonal blocks (those of negative size
%         in the file), one after another, then the matrix blocks of
%         orders K.s, each held in x as its n^2 entries in column order;
%         A is sparse, each row symmetric on every matrix block.
%
%   The file gives F_0, ..., F_m and a vector c_F of m entries; SDPA's pair is
%     (P) minimize    c_F'*u  subject to  sum_k u_k*F_k - F_0 psd
%     (D) maximize    tr(F_0*Y)  subject to  tr(F_k*Y) = c_F(k),  Y psd.
%   The result is (D) with its objective's sign changed: x = Y blockwise,
%   row k of A is F_k, b = c_F and c = -F_0. So conesolve's info.pobj is
%   minus the optimal value of (D) and (P) (SDPLIB's stated value: info.pobj
%   = -value), its y is -u and its info.z the slack sum_k u_k*F_k - F_0. A
%   problem SDPA calls primal infeasible ((P) has no u) is conesolve's
%   'dual infeasible', and the other way round.
%
%   The format: comment lines (starting with " or *) first; then m, the
%   number of blocks, the block sizes and c_F (the characters , ( ) { }
%   count as spaces there), and one line "k blk i j value" per entry
%   (i, j) and (j, i) of block blk of F_k. An error names the file and
%   the line it is about: "read_sdpa: FILE line N: ...".
%
%   Example: maximize 2*Y(1,2) subject to trace(Y) = 1, Y psd (2-by-2)
%     f = [tempname() '.dat-s'];
%     fid = fopen(f, 'w');  fprintf(fid, '1\n1\n2\n1\n0 1 1 2 1\n1 1 1 1 1\n1 1 2 2 1\n');  fclose(fid);
%     [A, b, c, K] = read_sdpa(f);  delete(f);
%     order = K.s                     % order = 2
%     Arow = full(A)                  % Arow = [1 0 0 1]
%     cvec = c'                       % cvec = [0 -1 -1 0]
%
%   See also WRITE_SDPA, CONESOLVE.
  if (nargin ~= 1)
    error ('read_sdpa: a file name is required.');
  end
  if (~ischar (file) || isempty (file))
    error ('read_sdpa: the file name must be a string.');
  end
  text = read_text (file);
  breaks = [0, find(text == 10), numel(text) + 1];
  nlines = numel (breaks) - 1;

  % the header: comments, m, the number of blocks, the sizes, c_F
  line = 0;
  wanted = {'m', 'the number of blocks'};
  head = zeros (1, 2);
  for h = 1:2
    [line, s] = next_line (text, breaks, line, file, wanted{h});
    tok = tokens (s);
    value = str2double (tok{1});
    if (~is_count (value) || (h == 1 && value < 1))
      fail (file, line, sprintf ('%s must be a positive integer, not "%s"', wanted{h}, tok{1}));
    end
    head(h) = value;
  end
  m = head(1);
  nb = head(2);
  [sizes, line] = numbers (text, breaks, line, file, nb, 'block sizes');
  if (any (sizes ~= fix (sizes)) || any (sizes == 0) || any (~isfinite (sizes)))
    fail (file, line, 'the block sizes must be nonzero integers');
  end
  [cF, line] = numbers (text, breaks, line, file, m, 'entries of c');

  % the entries, all at once; each line of them holds five numbers
  body = text(breaks(line + 1) + 1:end);
  first_line = line + 1;
  [values, ~, ~, next] = sscanf (body, '%f');
  if (next <= numel (body))
    bad = first_line + nnz (body(1:next - 1) == 10);
    fail (file, bad, sprintf ('an entry is "k block i j value", not "%s"', ...
                              strtrim (line_text (text, breaks, bad))));
  end
  space = isspace (body);
  starts = find (~space & [true, space(1:end - 1)]);
  tokline = first_line + cumsum (body == 10);
  tokline = tokline(starts);
  per_line = accumarray ([tokline(:) - first_line + 1; 1], [ones(numel (tokline), 1); 0]);
  bad = find (per_line ~= 0 & per_line ~= 5, 1);
  if (~isempty (bad))
    bad = bad + first_line - 1;
    fail (file, bad, sprintf ('an entry is "k block i j value", not "%s"', ...
                              strtrim (line_text (text, breaks, bad))));
  end
  if (numel (values) ~= numel (starts))
    % a token read as more than one number, like 1.5.3
    bad = first_line - 1 + find (per_line ~= count_numbers (text, breaks, first_line, numel (per_line)), 1);
    fail (file, bad, sprintf ('an entry is "k block i j value", not "%s"', ...
                              strtrim (line_text (text, breaks, bad))));
  end
  E = reshape (values, 5, []).';
  eline = tokline(1:5:end);
  eline = eline(:);
  k = E(:, 1);
  blk = E(:, 2);
  i = E(:, 3);
  j = E(:, 4);
  v = E(:, 5);
  check (file, eline, k ~= fix (k) | k < 0 | k > m, sprintf ('the matrix number must be an integer in 0..%d', m));
  check (file, eline, blk ~= fix (blk) | blk < 1 | blk > nb, sprintf ('the block must be an integer in 1..%d', nb));
  order = abs (sizes(blk));
  order = order(:);
  check (file, eline, i ~= fix (i) | j ~= fix (j) | i < 1 | j < 1 | i > order | j > order, ...
         'the row and column must be integers within the block''s size');
  diagonal = sizes(blk) < 0;
  diagonal = diagonal(:);
  check (file, eline, diagonal & i ~= j, 'a diagonal block (negative size) has only entries with i = j');
  check (file, eline, ~isfinite (v), 'the value must be finite');
  % one entry per position: (i, j) and (j, i) are the same
  lo = min (i, j);
  hi = max (i, j);
  [key, at] = sortrows ([k, blk, lo, hi]);
  twice = find (all (key(2:end, :) == key(1:end - 1, :), 2), 1);
  if (~isempty (twice))
    fail (file, max (eline(at(twice:twice + 1))), sprintf ('entry (%d, %d) of block %d of F_%d is also given on line %d', ...
          key(twice, 3), key(twice, 4), key(twice, 2), key(twice, 1), min (eline(at(twice:twice + 1)))));
  end

  % positions in x: the diagonal blocks first, then the matrix blocks
  lin = sizes < 0;
  base = zeros (1, nb);
  ls = -sizes(lin);
  nl = sum (ls);
  base(lin) = [0, cumsum(ls(1:end - 1))];
  sq = sizes(~lin) .^ 2;
  base(~lin) = nl + [0, cumsum(sq(1:end - 1))];
  n = nl + sum (sq);
  off = base(blk);
  off = off(:);
  p1 = off + i + (order .* (j - 1)) .* ~diagonal;
  p2 = off + j + (order .* (i - 1)) .* ~diagonal;
  mirror = i ~= j;
  rows = [k; k(mirror)];
  cols = [p1; p2(mirror)];
  vals = [v; v(mirror)];
  F = sparse (rows + 1, cols, vals, m + 1, n);
  A = F(2:end, :);
  c = -full (F(1, :)).';
  b = cF(:);
  K = struct ('l', nl, 's', reshape (sizes(~lin), 1, []));
end

function text = read_text (file)
  % The file's text; a .gz file through gunzip into a temporary folder.
  if (exist (file, 'file') ~= 2)
    error ('read_sdpa: cannot open %s.', file);
  end
  if (numel (file) > 3 && strcmpi (file(end - 2:end), '.gz'))
    folder = tempname ();
    mkdir (folder);
    cleanup = onCleanup (@() remove_folder (folder));
    out = fullfile (folder, 'problem.dat-s');
    if (exist ('OCTAVE_VERSION', 'builtin'))
      % gzip itself: Octave's gunzip changes the current folder and writes
      % beside the compressed file
      [status, message] = system (sprintf ('gzip -dc "%s" > "%s"', file, out));
    else
      try
        gunzip (file, folder);
        [~, stem] = fileparts (file);
        movefile (fullfile (folder, stem), out);
        status = 0;
      catch err
        status = 1;
        message = err.message;
      end
    end
    if (status ~= 0)
      error ('read_sdpa: cannot decompress %s: %s', file, strtrim (message));
    end
    text = fileread (out);
  else
    text = fileread (file);
  end
end

function remove_folder (folder)
  files = dir (folder);
  for f = 1:numel (files)
    if (~files(f).isdir)
      delete (fullfile (folder, files(f).name));
    end
  end
  rmdir (folder);
end

function [line, s] = next_line (text, breaks, line, file, what)
  % The next line that is neither blank nor a comment.
  while (true)
    line = line + 1;
    if (line > numel (breaks) - 1)
      % the last line, not counting an empty one after the last newline
      last = numel (breaks) - 1 - (breaks(end - 1) == breaks(end) - 1);
      fail (file, max (1, last), sprintf ('the file ends before %s', what));
    end
    s = strtrim (line_text (text, breaks, line));
    if (~isempty (s) && s(1) ~= '"' && s(1) ~= '*')
      return;
    end
  end
end

function s = line_text (text, breaks, line)
  s = text(breaks(line) + 1:breaks(line + 1) - 1);
end

function t = tokens (s)
  t = regexp (s, '[^\s,(){}]+', 'match');
  if (isempty (t))
    t = {''};
  end
end

function [x, line] = numbers (text, breaks, line, file, count, what)
  % count numbers from the lines that follow (whole lines).
  x = zeros (1, 0);
  while (numel (x) < count)
    [line, s] = next_line (text, breaks, line, file, ['the ' what]);
    t = tokens (s);
    v = str2double (t);
    if (any (isnan (v)))
      fail (file, line, sprintf ('the %s must be numbers, not "%s"', what, s));
    end
    x = [x, v];
  end
  if (numel (x) > count)
    fail (file, line, sprintf ('%d %s expected, %d given', count, what, numel (x)));
  end
end

function count = count_numbers (text, breaks, first, nlines)
  % The numbers sscanf reads on each of nlines lines from line first.
  count = zeros (nlines, 1);
  for l = 1:nlines
    count(l) = numel (sscanf (line_text (text, breaks, first + l - 1), '%f'));
  end
end

function ok = is_count (v)
  ok = isfinite (v) && v == fix (v) && v >= 1;
end

function check (file, eline, bad, message)
  at = find (bad, 1);
  if (~isempty (at))
    fail (file, eline(at), message);
  end
end

function fail (file, line, message)
  error ('read_sdpa: %s line %d: %s.', file, line, message);
end

%!test  # two matrix blocks and a diagonal one, in that order in the file
%! f = [tempname() '.dat-s'];
%! fid = fopen (f, 'w');
%! fprintf (fid, '"a comment\n* another\n2 =mdim\n3\n{2, -2, 1}\n1.5 -2\n');
%! fprintf (fid, '0 1 1 2 3\n0 2 2 2 4\n1 1 2 2 5\n1 3 1 1 6\n2 2 1 1 7\n2 1 1 1 8\n');
%! fclose (fid);
%! [A, b, c, K] = read_sdpa (f);
%! delete (f);
%! assert (K, struct ('l', 2, 's', [2, 1]));
%! assert (b, [1.5; -2]);
%! % x = [diag block (2); 2-by-2 block (4); 1-by-1 block (1)]
%! assert (c', [0 -4, 0 -3 -3 0, 0]);
%! assert (full (A), [0 0, 0 0 0 5, 6; 7 0, 8 0 0 0, 0]);
%!error <read_sdpa: \S+ line 5: the row and column must be integers within the block's size>
%! f = [tempname() '.dat-s'];
%! fid = fopen (f, 'w');  fprintf (fid, '1\n1\n2\n1\n0 1 1 3 1\n');  fclose (fid);
%! c = onCleanup (@() delete (f));
%! read_sdpa (f);
%!error <read_sdpa: a file name is required> read_sdpa ()
