function [A, b, c, K, c0] = read_cbf (file)
% READ_CBF  Read a cone program from a file in the Conic Benchmark Format.
%
%   [A, b, c, K, c0] = read_cbf(file)
%
%   Reads the CBF file and returns it as the problem of conesolve:
%     minimize c'*x + c0  subject to  A*x = b,  x in K
%   A is sparse, b and c full columns, c0 the objective's constant
%   (OBJBCOORD). K has the fields f, l, q and s of conesolve (help
%   socpsolve) and, when the file has rotated cones, K.r: the sizes of the
%   rotated second-order cones, held in x after the K.q cones and before
%   the K.s blocks, each a block [x0; x1; x2] with 2*x0*x1 >= norm(x2)^2
%   and x0, x1 >= 0 (the file's QR cone).
%
%   With OBJSENSE MAX, c and c0 are negated: the file's optimal value is
%   -(c'*x + c0) at the minimum.
%
%   The columns of x: the free variables (VAR chunks F, then a free slack
%   for each row of a CON chunk F), the nonnegative ones (VAR chunks L+
%   and L-, an L- variable as its negation, then a slack for each row of
%   the CON chunks L+ and L-), the second-order cones (VAR chunks Q, then
%   a slack cone for each CON chunk Q), the rotated cones (QR, the same
%   way), then the semidefinite blocks (PSDVAR, then a slack block for
%   each PSDCON). Variables of a VAR chunk L= are zero and have no column.
%   Each group keeps the file's order. The rows of A: the CON rows in
%   the file's order (row g = a*x + b0 of chunk D becomes a*x - s = -b0
%   with s in D; a*x = -b0 for L=, a*x + s = -b0 with s >= 0 for L-),
%   then for each PSDCON of order n its n*(n+1)/2 entries (k, l), k >= l,
%   in column order, each H*x + D - (S(k, l) + S(l, k))/2 = 0 with S its
%   slack block. An off-diagonal coordinate (FCOORD, OBJFCOORD) goes into
%   both entries (k, l) and (l, k) of its block. Coordinates given twice
%   add up.
%
%   Exponential and power cones, integer variables (INT) and malformed
%   files are rejected with an error "read_cbf: FILE line N: ..." that
%   names the line.
%
%   Example: min x(1) with x(2) = 3, x(3) = 4, x in a second-order cone
%     f = [tempname() '.cbf'];  fid = fopen(f, 'w');
%     fprintf(fid, 'VER\n3\n\nVAR\n3 1\nQ 3\n\nCON\n2 1\nL= 2\n\n');
%     fprintf(fid, 'OBJACOORD\n1\n0 1.0\n\nACOORD\n2\n0 1 1.0\n1 2 1.0\n\n');
%     fprintf(fid, 'BCOORD\n2\n0 -3.0\n1 -4.0\n');  fclose(fid);
%     [A, b, c, K] = read_cbf(f);  delete(f);
%     [x, y, info] = conesolve(A, b, c, K, struct('verbose', false));
%     pobj = round(1e6 * info.pobj) / 1e6      % pobj = 5
%
%   See also WRITE_CBF, CONESOLVE.
  if (nargin ~= 1)
    error ('read_cbf: the file name is required.');
  end
  if (~ischar (file) || size (file, 1) ~= 1)
    error ('read_cbf: the file name must be a string.');
  end
  S = source_lines (file);
  P = struct ('version', 0, 'max', false, 'psdvar', zeros (0, 1), ...
              'vkind', zeros (0, 1), 'vsize', zeros (0, 1), 'n', 0, ...
              'psdcon', zeros (0, 1), 'ckind', zeros (0, 1), 'csize', zeros (0, 1), 'm', 0, ...
              'objf', zeros (0, 4), 'obja', zeros (0, 2), 'objb', 0, 'fco', zeros (0, 5), ...
              'aco', zeros (0, 3), 'bco', zeros (0, 2), 'hco', zeros (0, 5), 'dco', zeros (0, 4));
  order = section_names ();
  if (isempty (S.at))
    reject (S, 1, 'the file has no sections (it must begin with VER).');
  end
  rank = 0;
  pos = 1;
  while (pos <= numel (S.at))
    key = line_text (S, pos);
    line = S.at(pos);
    r = find (strcmp (key, order));
    if (rank == 0 && ~isequal (r, 1))
      reject (S, line, sprintf ('the file must begin with VER, not "%s".', key));
    end
    if (isempty (r))
      if (strncmp (key, 'POW', 3))
        reject (S, line, sprintf ('power cones (%s) are not supported.', key));
      end
      reject (S, line, sprintf ('expected a section keyword, found "%s".', key));
    end
    if (r <= rank)
      reject (S, line, sprintf ('%s is repeated or out of order (the sections go %s).', ...
                              key, strjoin (order, ', ')));
    end
    rank = r;
    pos = pos + 1;
    switch (key)
      case 'VER'
        [v, pos] = count_line (S, pos, key, line);
        if (v < 1 || v > 3)
          reject (S, S.at(pos - 1), sprintf ('VER: version %d is not supported (1, 2 or 3).', v));
        end
        P.version = v;
      case 'OBJSENSE'
        [range, at, pos] = take (S, pos, 1, key, line);
        sense = line_text (S, range);
        if (~any (strcmp (sense, {'MIN', 'MAX'})))
          reject (S, at, sprintf ('OBJSENSE: "%s" is neither MIN nor MAX.', sense));
        end
        P.max = strcmp (sense, 'MAX');
      case 'PSDVAR'
        [P.psdvar, pos] = orders (S, pos, key, line);
      case 'VAR'
        [P.n, P.vkind, P.vsize, pos] = chunks (S, pos, key, line, false);
      case 'INT'
        reject (S, line, 'integer variables (INT) are not supported.');
      case 'PSDCON'
        [P.psdcon, pos] = orders (S, pos, key, line);
      case 'CON'
        [P.m, P.ckind, P.csize, pos] = chunks (S, pos, key, line, true);
      case 'OBJFCOORD'
        [v, at, pos] = coordinates (S, pos, key, line, 4);
        check_index (S, at, v(:, 1), numel (P.psdvar), key, 'semidefinite variable');
        check_entry (S, at, v(:, 2), v(:, 3), P.psdvar(v(:, 1) + 1), key);
        P.objf = v;
      case 'OBJACOORD'
        [v, at, pos] = coordinates (S, pos, key, line, 2);
        check_index (S, at, v(:, 1), P.n, key, 'scalar variable');
        P.obja = v;
      case 'OBJBCOORD'
        [range, ~, pos] = take (S, pos, 1, key, line);
        P.objb = numbers (S, range, 1, key);
      case 'FCOORD'
        [v, at, pos] = coordinates (S, pos, key, line, 5);
        check_index (S, at, v(:, 1), P.m, key, 'constraint row');
        check_index (S, at, v(:, 2), numel (P.psdvar), key, 'semidefinite variable');
        check_entry (S, at, v(:, 3), v(:, 4), P.psdvar(v(:, 2) + 1), key);
        P.fco = v;
      case 'ACOORD'
        [v, at, pos] = coordinates (S, pos, key, line, 3);
        check_index (S, at, v(:, 1), P.m, key, 'constraint row');
        check_index (S, at, v(:, 2), P.n, key, 'scalar variable');
        P.aco = v;
      case 'BCOORD'
        [v, at, pos] = coordinates (S, pos, key, line, 2);
        check_index (S, at, v(:, 1), P.m, key, 'constraint row');
        P.bco = v;
      case 'HCOORD'
        [v, at, pos] = coordinates (S, pos, key, line, 5);
        check_index (S, at, v(:, 1), numel (P.psdcon), key, 'semidefinite constraint');
        check_index (S, at, v(:, 2), P.n, key, 'scalar variable');
        check_entry (S, at, v(:, 3), v(:, 4), P.psdcon(v(:, 1) + 1), key);
        P.hco = v;
      case 'DCOORD'
        [v, at, pos] = coordinates (S, pos, key, line, 4);
        check_index (S, at, v(:, 1), numel (P.psdcon), key, 'semidefinite constraint');
        check_entry (S, at, v(:, 2), v(:, 3), P.psdcon(v(:, 1) + 1), key);
        P.dco = v;
    end
  end
  [A, b, c, K, c0] = assemble (P);
end

function names = section_names ()
  % The sections in the order a file has them.
  names = {'VER', 'OBJSENSE', 'PSDVAR', 'VAR', 'INT', 'PSDCON', 'CON', 'OBJFCOORD', ...
           'OBJACOORD', 'OBJBCOORD', 'FCOORD', 'ACOORD', 'BCOORD', 'HCOORD', 'DCOORD'};
end

function S = source_lines (file)
  % The file's text with its comment lines blanked and carriage returns
  % as spaces; for each line its first and last character and its first
  % one not a space (0 on a blank line); at, the lines that are neither
  % blank nor comments.
  fid = fopen (file, 'r');
  if (fid < 0)
    error ('read_cbf: cannot open %s.', file);
  end
  text = fread (fid, Inf, '*char')';
  fclose (fid);
  eol = sprintf ('\n');
  text(text == sprintf ('\r')) = ' ';
  ends = find (text == eol);
  lstart = [1, ends + 1];
  lend = [ends - 1, numel(text)];
  if (~isempty (text) && text(end) == eol)
    % no line after the last newline
    lstart(end) = [];
    lend(end) = [];
  end
  line_of = cumsum ([1, text(1:end-1) == eol]);
  line_of = line_of(1:numel (text));
  words = find (~isspace (text));
  first = zeros (1, numel (lstart));
  lead = true (size (words));
  lead(2:end) = diff (line_of(words)) ~= 0;
  first(line_of(words(lead))) = words(lead);
  comment = false (1, numel (lstart));
  comment(first > 0) = text(first(first > 0)) == '#';
  text(comment(line_of) & text ~= eol) = ' ';
  S = struct ('file', file, 'text', text, 'lstart', lstart, 'lend', lend, 'first', first, ...
              'at', find (first > 0 & ~comment), 'last', max (1, numel (lstart)));
end

function s = line_text (S, k)
  % Content line k, trimmed.
  line = S.at(k);
  s = strtrim (S.text(S.lstart(line):S.lend(line)));
end

function reject (S, line, message)
  error ('read_cbf: %s line %d: %s', S.file, line, message);
end

function [range, at, pos] = take (S, pos, count, key, line)
  % The next count content lines of section key (whose keyword is on line
  % line): their indices and line numbers.
  got = min (count, numel (S.at) - pos + 1);
  range = pos:pos + got - 1;
  at = S.at(range);
  % a keyword starts with a letter
  for k = find (isletter (S.text(S.first(at))))
    name = line_text (S, range(k));
    if (any (strcmp (name, section_names ())))
      reject (S, at(k), sprintf ('%s (line %d) has %d of its %d lines before %s.', ...
                               key, line, k - 1, count, name));
    end
  end
  if (got < count)
    reject (S, S.last, sprintf ('the file ends in %s (line %d), after %d of its %d lines.', ...
                              key, line, got, count));
  end
  pos = pos + count;
end

function v = numbers (S, range, width, key)
  % Content lines range as a matrix of finite numbers, width a line.
  count = numel (range);
  if (count == 0)
    v = zeros (0, width);
    return;
  end
  at = S.at(range);
  text = S.text(S.lstart(at(1)):S.lend(at(end)));
  % the words on each line of the span (blanked comments have none)
  blank = isspace (text);
  starts = ~blank & [true, blank(1:end-1)];
  line_of = cumsum ([1, text(1:end-1) == sprintf('\n')]);
  words = accumarray (line_of(starts)', 1, [at(end) - at(1) + 1, 1]);
  words = words(at - at(1) + 1);
  [v, got, ~, next] = sscanf (text, '%f');
  if (any (words ~= width) || got ~= width * count || next <= numel (text) ...
      || ~all (isfinite (v)))
    % find the first line at fault
    for k = 1:count
      line = line_text (S, range(k));
      [u, got, ~, next] = sscanf (line, '%f');
      if (words(k) ~= width || got ~= width || next <= numel (line) || ~all (isfinite (u)))
        reject (S, at(k), sprintf ('%s: "%s" is not %d finite number%s.', key, line, ...
                                 width, plural (width)));
      end
    end
  end
  v = reshape (v, width, count)';
end

function s = plural (n)
  s = '';
  if (n ~= 1)
    s = 's';
  end
end

function [v, pos] = count_line (S, pos, key, line)
  % One line holding a nonnegative integer.
  [range, at, pos] = take (S, pos, 1, key, line);
  v = numbers (S, range, 1, key);
  if (v < 0 || v ~= fix (v))
    reject (S, at, sprintf ('%s: "%s" is not a nonnegative integer.', key, line_text (S, range)));
  end
end

function [v, pos] = orders (S, pos, key, line)
  % PSDVAR, PSDCON: a count, then the order of each matrix.
  [count, pos] = count_line (S, pos, key, line);
  [range, at, pos] = take (S, pos, count, key, line);
  v = numbers (S, range, 1, key);
  bad = find (v < 1 | v ~= fix (v), 1);
  if (~isempty (bad))
    reject (S, at(bad), sprintf ('%s: the order "%s" is not a positive integer.', key, ...
                               line_text (S, range(bad))));
  end
end

function [v, at, pos] = coordinates (S, pos, key, line, width)
  % A count, then that many lines of width numbers.
  [count, pos] = count_line (S, pos, key, line);
  [range, at, pos] = take (S, pos, count, key, line);
  v = numbers (S, range, width, key);
end

function [n, kind, sizes, pos] = chunks (S, pos, key, line, rows_of_con)
  % VAR, CON: "n k", then k lines "CONE size". kind: 1 F, 2 L+, 3 L-,
  % 4 Q, 5 QR, 6 L=.
  [head, at, pos] = take (S, pos, 1, key, line);
  nk = numbers (S, head, 2, key);
  if (any (nk < 0 | nk ~= fix (nk)))
    reject (S, at, sprintf ('%s: "%s" is not two nonnegative integers.', key, line_text (S, head)));
  end
  n = nk(1);
  [range, row_at, pos] = take (S, pos, nk(2), key, line);
  names = {'F', 'L+', 'L-', 'Q', 'QR', 'L='};
  kind = zeros (nk(2), 1);
  sizes = zeros (nk(2), 1);
  for k = 1:nk(2)
    row = line_text (S, range(k));
    w = regexp (row, '^(\S+)\s+(\S+)$', 'tokens', 'once');
    if (isempty (w))
      reject (S, row_at(k), sprintf ('%s: "%s" is not a cone name and a size.', key, row));
    end
    code = find (strcmp (w{1}, names));
    if (isempty (code))
      if (~isempty (regexp (w{1}, '^(EXP\*?|@\d+:POW\*?|POW\*?)$', 'once')))
        reject (S, row_at(k), sprintf ('%s: %s cones are not supported (F, L+, L-, L=, Q and QR are).', ...
                                  key, w{1}));
      end
      reject (S, row_at(k), sprintf ('%s: unknown cone "%s".', key, w{1}));
    end
    [d, count, ~, next] = sscanf (w{2}, '%f');
    least = 1 + (code == 5);
    if (count ~= 1 || next <= numel (w{2}) || ~isfinite (d) || d ~= fix (d) || d < least)
      reject (S, row_at(k), sprintf ('%s: the size of a %s cone must be an integer of at least %d, not "%s".', ...
                                key, w{1}, least, w{2}));
    end
    kind(k) = code;
    sizes(k) = d;
  end
  if (sum (sizes) ~= n)
    what = 'variables';
    if (rows_of_con)
      what = 'rows';
    end
    reject (S, at, sprintf ('%s: the chunks hold %d %s, not %d.', key, sum (sizes), what, n));
  end
end

function check_index (S, at, v, count, key, what)
  % Indices v into 0 .. count-1.
  bad = find (v < 0 | v >= count | v ~= fix (v), 1);
  if (~isempty (bad))
    if (count == 0)
      reject (S, at(bad), sprintf ('%s: there is no %s (index %.17g).', key, what, v(bad)));
    end
    reject (S, at(bad), sprintf ('%s: the %s index %.17g is not an integer from 0 to %d.', ...
                               key, what, v(bad), count - 1));
  end
end

function check_entry (S, at, k, l, order, key)
  % Entries (k, l) of the lower triangle of matrices of the given orders.
  bad = find (k < 0 | l < 0 | k ~= fix (k) | l ~= fix (l) | k >= order(:) | l > k, 1);
  if (~isempty (bad))
    if (l(bad) > k(bad) && k(bad) >= 0 && l(bad) < order(bad))
      where = 'is not in the lower triangle (k >= l)';
    else
      where = sprintf ('is not an entry of a matrix of order %d', order(bad));
    end
    reject (S, at(bad), sprintf ('%s: (k, l) = (%.17g, %.17g) %s.', key, k(bad), l(bad), where));
  end
end

function [A, b, c, K, c0] = assemble (P)
  % The standard form of the problem read (see the help for the layout).
  vkind = expand (P.vkind, P.vsize);
  rkind = expand (P.ckind, P.csize);
  % columns of the scalar variables and slacks, group by group
  vcol = zeros (P.n, 1);
  scol = zeros (P.m, 1);
  next = 0;
  groups = {1, [2, 3], 4, 5};
  count = zeros (1, numel (groups));
  for g = 1:numel (groups)
    v = find (ismember (vkind, groups{g}));
    vcol(v) = next + (1:numel (v));
    next = next + numel (v);
    r = find (ismember (rkind, groups{g}));
    scol(r) = next + (1:numel (r));
    next = next + numel (r);
    count(g) = next;
  end
  K.f = count(1);
  K.l = count(2) - count(1);
  K.q = reshape ([P.vsize(P.vkind == 4); P.csize(P.ckind == 4)], 1, []);
  rotated = reshape ([P.vsize(P.vkind == 5); P.csize(P.ckind == 5)], 1, []);
  K.s = reshape ([P.psdvar; P.psdcon], 1, []);
  if (~isempty (rotated))
    K.r = rotated;
  end
  flip = ones (P.n, 1);
  flip(vkind == 3) = -1;
  % the semidefinite blocks: first column before each, and the first row
  % of each semidefinite constraint
  vfirst = next + cumsum ([0; P.psdvar(1:end-1) .^ 2]);
  sfirst = next + sum (P.psdvar .^ 2) + cumsum ([0; P.psdcon(1:end-1) .^ 2]);
  rfirst = P.m + cumsum ([0; P.psdcon(1:end-1) .* (P.psdcon(1:end-1) + 1) / 2]);
  rows = P.m + sum (P.psdcon .* (P.psdcon + 1) / 2);
  cols = next + sum (P.psdvar .^ 2) + sum (P.psdcon .^ 2);

  parts = cell (0, 3);
  % ACOORD
  j = vcol(P.aco(:, 2) + 1);
  use = j > 0;
  parts(end+1, :) = {P.aco(use, 1) + 1, j(use), P.aco(use, 3) .* flip(P.aco(use, 2) + 1)};
  % FCOORD: both entries of an off-diagonal coordinate
  [j1, j2, off] = block_entries (P.fco(:, 3), P.fco(:, 4), vfirst(P.fco(:, 2) + 1), ...
                                 P.psdvar(P.fco(:, 2) + 1));
  parts(end+1, :) = {[P.fco(:, 1); P.fco(off, 1)] + 1, [j1; j2(off)], [P.fco(:, 5); P.fco(off, 5)]};
  % slacks of the CON rows
  r = find (scol > 0);
  parts(end+1, :) = {r, scol(r), 1 - 2 * (rkind(r) ~= 3)};
  % HCOORD
  i = P.hco(:, 1) + 1;
  j = vcol(P.hco(:, 2) + 1);
  use = j > 0;
  hrow = triangle_row (P.hco(:, 3), P.hco(:, 4), rfirst(i), P.psdcon(i));
  parts(end+1, :) = {hrow(use), j(use), P.hco(use, 5) .* flip(P.hco(use, 2) + 1)};
  % slack blocks of the semidefinite constraints: row (k, l) takes
  % (S(k, l) + S(l, k))/2, a symmetric row
  for t = 1:numel (P.psdcon)
    n = P.psdcon(t);
    [kk, ll] = ndgrid (0:n - 1, 0:n - 1);
    low = kk >= ll;
    [j1, j2, off] = block_entries (kk(low), ll(low), sfirst(t) * ones (nnz (low), 1), ...
                                   n * ones (nnz (low), 1));
    row = triangle_row (kk(low), ll(low), rfirst(t), n);
    parts(end+1, :) = {[row; row(off)], [j1; j2(off)], ...
                       -1 + 0.5 * [off; off(off)]}; %#ok<AGROW>
  end
  I = vertcat (zeros (0, 1), parts{:, 1});
  J = vertcat (zeros (0, 1), parts{:, 2});
  V = vertcat (zeros (0, 1), parts{:, 3});
  A = sparse (I, J, V, rows, cols);

  i = P.dco(:, 1) + 1;
  drow = triangle_row (P.dco(:, 2), P.dco(:, 3), rfirst(i), P.psdcon(i));
  b = accumarray ([P.bco(:, 1) + 1; drow], -[P.bco(:, 2); P.dco(:, 4)], [rows, 1]);

  j = vcol(P.obja(:, 1) + 1);
  use = j > 0;
  [j1, j2, off] = block_entries (P.objf(:, 2), P.objf(:, 3), vfirst(P.objf(:, 1) + 1), ...
                                 P.psdvar(P.objf(:, 1) + 1));
  c = accumarray ([j(use); j1; j2(off)], ...
                  [P.obja(use, 2) .* flip(P.obja(use, 1) + 1); P.objf(:, 4); P.objf(off, 4)], [cols, 1]);
  c0 = P.objb;
  if (P.max)
    % 0 - c rather than -c: no negative zeros
    c = 0 - c;
    c0 = 0 - c0;
  end
end

function v = expand (kind, sizes)
  % kind(k) repeated sizes(k) times, a column.
  v = zeros (sum (sizes), 1);
  last = cumsum (sizes(:));
  first = last - sizes(:) + 1;
  for k = 1:numel (kind)
    v(first(k):last(k)) = kind(k);
  end
end

function [j1, j2, off] = block_entries (k, l, first, n)
  % The columns of entries (k, l) and (l, k) of blocks of orders n whose
  % first column is first + 1; off marks the off-diagonal ones.
  j1 = first(:) + l(:) .* n(:) + k(:) + 1;
  j2 = first(:) + k(:) .* n(:) + l(:) + 1;
  off = k(:) ~= l(:);
end

function r = triangle_row (k, l, first, n)
  % The row of entry (k, l), k >= l, of a semidefinite constraint of
  % order n whose rows follow row first: its lower triangle in column order.
  r = first(:) + l(:) .* n(:) - l(:) .* (l(:) - 1) / 2 + k(:) - l(:) + 1;
end

%!test  # the example of the help: a second-order cone, rows L=
%! f = [tempname() '.cbf'];
%! fid = fopen (f, 'w');
%! fprintf (fid, 'VER\n3\n\nVAR\n3 1\nQ 3\n\nCON\n2 1\nL= 2\n\nOBJACOORD\n1\n0 1.0\n\n');
%! fprintf (fid, 'ACOORD\n2\n0 1 1.0\n1 2 1.0\n\nBCOORD\n2\n0 -3.0\n1 -4.0\n');
%! fclose (fid);
%! [A, b, c, K, c0] = read_cbf (f);
%! delete (f);
%! assert (full (A), [0 1 0; 0 0 1]);
%! assert (issparse (A));
%! assert ([b; c; c0], [3; 4; 1; 0; 0; 0]);
%! assert (K, struct ('f', 0, 'l', 0, 'q', 3, 's', zeros (1, 0)));
%!test  # OBJSENSE MAX, an L+ row's slack, an L- variable, a PSDCON's slack block
%! f = [tempname() '.cbf'];
%! fid = fopen (f, 'w');
%! fprintf (fid, 'VER\n3\nOBJSENSE\nMAX\nVAR\n2 1\nL- 2\nPSDCON\n1\n2\nCON\n1 1\nL+ 1\n');
%! fprintf (fid, 'OBJACOORD\n1\n1 2\nOBJBCOORD\n5\nACOORD\n1\n0 0 3\nBCOORD\n1\n0 1\n');
%! fprintf (fid, 'HCOORD\n1\n0 1 1 0 7\nDCOORD\n1\n0 1 1 9\n');
%! fclose (fid);
%! [A, b, c, K, c0] = read_cbf (f);
%! delete (f);
%! assert (K, struct ('f', 0, 'l', 3, 'q', zeros (1, 0), 's', 2));
%! assert (full (A), [-3 0 -1 0 0 0 0; 0 0 0 -1 0 0 0; 0 -7 0 0 -0.5 -0.5 0; 0 0 0 0 0 0 -1]);
%! assert ([b; c; c0], [-1; 0; 0; -9; 0; 2; 0; 0; 0; 0; 0; -5]);
%!error <read_cbf: the file name is required> read_cbf ()
