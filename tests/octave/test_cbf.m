function test_cbf (~, ~)
  % read_cbf and write_cbf: every kind of cone written and read back to the
  % bit; malformed files, each rejected with an error naming its line;
  % hand-written files of each construct (slacks of the constraint rows,
  % OBJSENSE MAX, the objective's constant, PSDVAR, PSDCON), read, solved
  % by conesolve to their known optimum, and written and read back to the
  % bit; and the models of socp_models and sdp_models written, read back
  % and solved to the stored optima.
  here = fileparts (mfilename ('fullpath'));
  addpath (fullfile (fileparts (fileparts (here)), 'toolbox'), '-end');
  folder = tempname ();
  mkdir (folder);
  cleanup = onCleanup (@() rmdir (folder, 's'));
  t = tally ();
  t = round_trips (t, folder);
  t = malformed (t, folder);
  t = hand_written (t, folder);
  t = models (t, folder, here);
  tally (t, 'test_cbf');
end

function t = round_trips (t, folder)
  % Problems of each kind of cone (and all at once, without rows, with a
  % constant) with awkward numbers: 1/3, pi, subnormals, numbers near
  % realmax, negative powers of ten.
  cases = {'free',               struct('f', 4),                       3, 0;
           'nonnegative',        struct('l', 5),                       2, 0;
           'second-order',       struct('q', [1 3 4]),                 4, 0;
           'rotated',            struct('r', [2 3 5]),                 4, 0;
           'semidefinite',       struct('s', [1 3 2]),                 5, 0;
           'every kind',         struct('f', 2, 'l', 3, 'q', [3 2], 'r', [4 2], 's', [3 1]), 6, -1/3;
           'no rows',            struct('l', 2, 's', 2),               0, 2.5e-310;
           'semidefinite alone', struct('s', 4),                       3, 1e300};
  f = fullfile (folder, 'round_trip.cbf');
  for k = 1:rows (cases)
    K = cases{k, 2};
    [A, b, c] = random_problem (K, cases{k, 3}, k);
    write_cbf (f, A, b, c, K, cases{k, 4});
    try
      [A2, b2, c2, K2, c02] = read_cbf (f);
      why = differences ({A2, b2, c2, K2, c02}, {A, b, c, full_cone(K), cases{k, 4}});
      ok = isempty (why);
    catch err
      ok = false;
      why = err.message;
    end
    t = tally (t, ok, ['round trip, ' cases{k, 1} ': ' why]);
  end
end

function [A, b, c] = random_problem (K, m, seed)
  % A sparse problem of m rows on the cone K whose rows and c are
  % symmetric on the semidefinite blocks.
  rand ('twister', seed);
  K = full_cone (K);
  r = [];
  if (isfield (K, 'r'))
    r = K.r;
  end
  ns = K.f + K.l + sum (K.q) + sum (r);
  n = ns + sum (K.s .^ 2);
  awkward = [1/3, -pi, 4.9406564584124654e-324, -2.2250738585072009e-308 * 0.75, ...
             1.7976931348623157e308, -1e-300, 0.1, 123456789.123456789, -7];
  pick = @(count) awkward(1 + floor (rand (count, 1) * numel (awkward)))' ...
                  .* (1 - (rand (count, 1) < 0.5) * eps);
  A = sprand (m, n, 0.4);
  [i, j] = find (A);
  A = sparse (i, j, pick (numel (i)), m, n);
  c = pick (n) .* (rand (n, 1) < 0.7);
  first = ns;
  for p = K.s
    cols = first + (1:p^2);
    for row = 1:m
      B = reshape (full (A(row, cols)), p, p);
      B = tril (B) + tril (B, -1)';
      A(row, cols) = B(:)';
    end
    C = reshape (c(cols), p, p);
    C = tril (C) + tril (C, -1)';
    c(cols) = C(:);
    first = first + p^2;
  end
  b = pick (m) .* (rand (m, 1) < 0.8);
end

function K = full_cone (K)
  % K as read_cbf returns it: f, l, q and s always, r when there are
  % rotated cones.
  defaults = struct ('f', 0, 'l', 0, 'q', zeros (1, 0), 's', zeros (1, 0));
  for name = fieldnames (defaults)'
    if (~isfield (K, name{1}))
      K.(name{1}) = defaults.(name{1});
    end
  end
  r = [];
  if (isfield (K, 'r'))
    r = K.r;
    K = rmfield (K, 'r');
  end
  K = orderfields (K, {'f', 'l', 'q', 's'});
  if (~isempty (r))
    K.r = r;
  end
end

function why = differences (read, written)
  % The names of the parts of (A, b, c, K, c0) read that are not those
  % written, to the bit; '' when none.
  names = {'A', 'b', 'c', 'K', 'c0'};
  same = [cellfun(@same_bits, read([1:3, 5]), written([1:3, 5])), isequal(read{4}, written{4})];
  order = [1, 2, 3, 5, 4];
  why = strjoin (names(order(~same)), ', ');
end

function ok = same_bits (u, v)
  % Same size, sparsity and bits of every nonzero entry (a file keeps no
  % zeros, and so no sign of zero).
  ok = isequal (size (u), size (v)) && issparse (u) == issparse (v);
  if (ok)
    [iu, ju, vu] = find (u(:));
    [iv, jv, vv] = find (v(:));
    ok = isequal (iu, iv) && isequal (ju, jv) && isequal (typecast (vu, 'uint64'), typecast (vv, 'uint64'));
  end
end

function t = malformed (t, folder)
  % Each file of the table: read_cbf's error names the file, the line and
  % the fault.
  base = {'VER', '3', '', 'VAR', '3 1', 'Q 3', '', 'CON', '2 1', 'L= 2', '', ...
          'OBJACOORD', '1', '0 1.0', '', 'ACOORD', '2', '0 1 1.0', '1 2 1.0', '', ...
          'BCOORD', '2', '0 -3.0', '1 -4.0'};
  psd = {'VER', '3', 'PSDVAR', '1', '2', 'PSDCON', '1', '2', 'CON', '1 1', 'L= 1'};
  % {what, the file's lines (or {line, text} changes of base), line, words of the message}
  cases = {
    'empty file',               {},                                   1,  'the file has no sections'
    'no VER first',             {1, 'VAR'},                           1,  'the file must begin with VER, not "VAR"'
    'version 4',                {2, '4'},                             2,  'VER: version 4 is not supported (1, 2 or 3).'
    'comments count as lines',  {'VER', '# a comment', '', '7'},      4,  'VER: version 7 is not supported (1, 2 or 3).'
    'bad OBJSENSE',             {'VER', '3', 'OBJSENSE', 'MINIMIZE'}, 4,  'OBJSENSE: "MINIMIZE" is neither MIN nor MAX.'
    'unknown keyword',          {12, 'OBJCOORD'},                     12, 'expected a section keyword, found "OBJCOORD"'
    'power-cone section',       {'VER', '3', 'POWCONES', '1 2'},      3,  'power cones (POWCONES) are not supported'
    'sections out of order',    {'VER', '3', 'CON', '1 1', 'L= 1', 'VAR', '1 1', 'F 1'}, 6, 'VAR is repeated or out of order'
    'section repeated',         [base(1:7), {'VAR', '3 1', 'Q 3'}],   8,  'VAR is repeated or out of order'
    'chunk sizes',              {5, '4 1'},                           5,  'VAR: the chunks hold 3 variables, not 4'
    'CON chunk sizes',          {9, '3 1'},                           9,  'CON: the chunks hold 2 rows, not 3'
    'header of one number',     {5, '3'},                             5,  'VAR: "3" is not 2 finite numbers'
    'exponential cone',         {6, 'EXP 3'},                         6,  'VAR: EXP cones are not supported'
    'power cone',               {6, '@0:POW 3'},                      6,  'VAR: @0:POW cones are not supported'
    'unknown cone',             {10, 'L* 2'},                         10, 'CON: unknown cone "L*"'
    'chunk without size',       {6, 'Q'},                             6,  'VAR: "Q" is not a cone name and a size'
    'rotated cone of 1',        {5, '3 2', 6, 'QR 1', 7, 'Q 2'},      6,  'VAR: the size of a QR cone must be an integer of at least 2, not "1"'
    'integer variables',        [base(1:7), {'INT', '1', '0'}],       8,  'integer variables (INT) are not supported'
    'count too large',          {17, '3'},                            21, 'ACOORD (line 16) has 2 of its 3 lines before BCOORD'
    'count too small',          {17, '1'},                            19, 'expected a section keyword, found "1 2 1.0"'
    'the file ends early',      {22, '3'},                            24, 'the file ends in BCOORD (line 21), after 2 of its 3 lines'
    'bad number',               {18, '0 1 1.0x'},                     18, 'ACOORD: "0 1 1.0x" is not 3 finite numbers'
    'a number too many',        {23, '0 -3.0 1'},                     23, 'BCOORD: "0 -3.0 1" is not 2 finite numbers'
    'infinite value',           {24, '1 -Inf'},                       24, 'BCOORD: "1 -Inf" is not 2 finite numbers'
    'negative count',           {13, '-1'},                           13, 'OBJACOORD: "-1" is not a nonnegative integer'
    'variable out of range',    {19, '1 3 1.0'},                      19, 'ACOORD: the scalar variable index 3 is not an integer from 0 to 2'
    'index not an integer',     {14, '0.5 1.0'},                      14, 'OBJACOORD: the scalar variable index 0.5 is not an integer'
    'row out of range',         {24, '2 -4.0'},                       24, 'BCOORD: the constraint row index 2 is not an integer from 0 to 1'
    'no rows',                  {'VER', '3', 'VAR', '1 1', 'F 1', 'ACOORD', '1', '0 0 1'}, 8, 'ACOORD: there is no constraint row (index 0)'
    'PSDVAR order 0',           {'VER', '3', 'PSDVAR', '2', '1', '0'}, 6, 'PSDVAR: the order "0" is not a positive integer'
    'upper triangle',           [psd, {'FCOORD', '1', '0 0 0 1 1.0'}], 14, 'FCOORD: (k, l) = (0, 1) is not in the lower triangle'
    'entry outside the block',  [psd, {'FCOORD', '1', '0 0 2 0 1.0'}], 14, 'FCOORD: (k, l) = (2, 0) is not an entry of a matrix of order 2'
    'no such PSDVAR',           [psd, {'OBJFCOORD', '1', '1 0 0 1.0'}], 14, 'OBJFCOORD: the semidefinite variable index 1 is not an integer from 0 to 0'
    'no such PSDCON',           [psd, {'DCOORD', '2', '0 0 0 1', '1 1 1 1'}], 15, 'DCOORD: the semidefinite constraint index 1 is not an integer from 0 to 0'
    'DCOORD upper triangle',    [psd, {'DCOORD', '1', '0 0 1 1'}],    14, 'DCOORD: (k, l) = (0, 1) is not in the lower triangle'
    'HCOORD without variables', [psd, {'HCOORD', '1', '0 0 0 0 1'}],  14, 'HCOORD: there is no scalar variable (index 0)'
    'OBJBCOORD of two numbers', [base(1:15), {'OBJBCOORD', '1 2'}],    17, 'OBJBCOORD: "1 2" is not 1 finite number'
  };
  f = fullfile (folder, 'malformed.cbf');
  for k = 1:rows (cases)
    text = cases{k, 2};
    if (~isempty (text) && isnumeric (text{1}))
      changes = text;
      text = base;
      for e = 1:2:numel (changes)
        text{changes{e}} = changes{e + 1};
      end
    end
    write_text (f, sprintf ('%s\n', text{:}));
    expected = sprintf ('read_cbf: %s line %d: %s', f, cases{k, 3}, cases{k, 4});
    try
      read_cbf (f);
      message = '(no error)';
    catch err
      message = err.message;
    end
    t = tally (t, strncmp (message, expected, numel (expected)), ...
               sprintf ('malformed, %s: expected "%s...", got "%s"', cases{k, 1}, expected, message));
  end
  missing = fullfile (folder, 'missing.cbf');
  try
    read_cbf (missing);
    message = '(no error)';
  catch err
    message = err.message;
  end
  t = tally (t, strcmp (message, sprintf ('read_cbf: cannot open %s.', missing)), ...
             ['a missing file: ' message]);
end

function write_text (f, text)
  fid = fopen (f, 'w');
  fprintf (fid, '%s', text);
  fclose (fid);
end

function t = hand_written (t, folder)
  % Files of each construct: read_cbf's K, conesolve's optimum (the file's
  % value: -(c'*x + c0) under OBJSENSE MAX), and the problem written by
  % write_cbf and read back to the bit. Rotated cones are solved as
  % second-order ones (rotated_as_q).
  % {what, file, K as read, the file's optimal value}
  cases = {
    'a second-order variable (the format''s example)', ...
      {'VER', '3', '', 'VAR', '3 1', 'Q 3', '', 'CON', '2 1', 'L= 2', '', 'OBJACOORD', '1', '0 1.0', '', ...
       'ACOORD', '2', '0 1 1.0', '1 2 1.0', '', 'BCOORD', '2', '0 -3.0', '1 -4.0'}, ...
      struct('f', 0, 'l', 0, 'q', 3, 's', zeros(1, 0)), 5;
    % max x0 - x1 + 1, x0 >= 0, x1 <= 0, x3 = 0, rows 4 - x0 + 2 x1 >= 0,
    % 3 x0 - x1 - 6 <= 0, x2 + x0 free, x2 - 7 = 0: x0 = 8/5, x1 = -6/5
    'rows L+, L-, F and L=, variables L- and L=, MAX, a constant', ...
      {'VER', '3', 'OBJSENSE', 'MAX', 'VAR', '4 4', 'L+ 1', 'L- 1', 'F 1', 'L= 1', ...
       'CON', '4 4', 'L+ 1', 'L- 1', 'F 1', 'L= 1', 'OBJACOORD', '3', '0 1', '1 -1', '3 50', 'OBJBCOORD', '1', ...
       'ACOORD', '8', '0 0 -1', '0 1 2', '1 0 3', '1 1 -1', '2 2 1', '2 0 1', '3 2 1', '0 3 100', ...
       'BCOORD', '3', '0 4', '1 -6', '3 -7'}, ...
      struct('f', 2, 'l', 4, 'q', zeros(1, 0), 's', zeros(1, 0)), 3.8;
    % min t, (t, x0 - 1, x1 - 2) in Q, x0 + x1 = 6: the distance of (1, 2)
    % to the line
    'a second-order constraint', ...
      {'VER', '3', 'VAR', '3 1', 'F 3', 'CON', '4 2', 'Q 3', 'L= 1', 'OBJACOORD', '1', '0 1', ...
       'ACOORD', '5', '0 0 1', '1 1 1', '2 2 1', '3 1 1', '3 2 1', 'BCOORD', '3', '1 -1', '2 -2', '3 -6'}, ...
      struct('f', 3, 'l', 0, 'q', 3, 's', zeros(1, 0)), 3 / sqrt(2);
    % min a + b, 2 a b >= 4
    'a rotated constraint', ...
      {'VER', '3', 'VAR', '2 1', 'F 2', 'CON', '3 1', 'QR 3', 'OBJACOORD', '2', '0 1', '1 1', ...
       'ACOORD', '2', '0 0 1', '1 1 1', 'BCOORD', '1', '2 2'}, ...
      struct('f', 2, 'l', 0, 'q', zeros(1, 0), 's', zeros(1, 0), 'r', 3), 2 * sqrt(2);
    % min a, (a, b, y) rotated, b = 1, y = 2
    'a rotated variable', ...
      {'VER', '3', 'VAR', '3 1', 'QR 3', 'CON', '2 1', 'L= 2', 'OBJACOORD', '1', '0 1', ...
       'ACOORD', '2', '0 1 1', '1 2 1', 'BCOORD', '2', '0 -1', '1 -2'}, ...
      struct('f', 0, 'l', 0, 'q', zeros(1, 0), 's', zeros(1, 0), 'r', 3), 2;
    % min <[2 1; 1 2], X1> + trace(X2), trace(X1) = 1, X2(2, 1) = 1:
    % 1 + 2 (off-diagonal coordinates counted twice)
    'PSDVAR', ...
      {'VER', '3', 'PSDVAR', '2', '2', '2', 'CON', '2 1', 'L= 2', ...
       'OBJFCOORD', '5', '0 0 0 2', '0 1 0 1', '0 1 1 2', '1 0 0 1', '1 1 1 1', ...
       'FCOORD', '3', '0 0 0 0 1', '0 0 1 1 1', '1 1 1 0 0.5', 'BCOORD', '2', '0 -1', '1 -1'}, ...
      struct('f', 0, 'l', 0, 'q', zeros(1, 0), 's', [2 2]), 3;
    % max t0 + t1 - 0.5, [2 1; 1 2] - t0 I psd, [1 t1; t1 4] psd: 1 + 2 - 0.5
    'PSDCON, MAX, a constant', ...
      {'VER', '3', 'OBJSENSE', 'MAX', 'VAR', '2 1', 'F 2', 'PSDCON', '2', '2', '2', ...
       'OBJACOORD', '2', '0 1', '1 1', 'OBJBCOORD', '-0.5', ...
       'HCOORD', '3', '0 0 0 0 -1', '0 0 1 1 -1', '1 1 1 0 1', ...
       'DCOORD', '5', '0 0 0 2', '0 1 0 1', '0 1 1 2', '1 0 0 1', '1 1 1 4'}, ...
      struct('f', 2, 'l', 0, 'q', zeros(1, 0), 's', [2 2]), 2.5};
  f = fullfile (folder, 'hand.cbf');
  g = fullfile (folder, 'written.cbf');
  quiet = struct ('verbose', false);
  for k = 1:rows (cases)
    lines = cases{k, 2};
    write_text (f, sprintf ('%s\n', lines{:}));
    what = ['hand-written, ' cases{k, 1}];
    try
      [A, b, c, K, c0] = read_cbf (f);
    catch err
      t = tally (t, false, [what ': ' err.message]);
      continue;
    end
    t = tally (t, isequal (K, cases{k, 3}), [what ': K as read: ' disp_cone(K)]);
    [As, cs, Ks] = rotated_as_q (A, c, K);
    [x, y, info] = conesolve (As, b, cs, Ks, quiet);
    value = info.pobj + c0;
    if (any (strcmp (lines, 'MAX')))
      value = -value;
    end
    t = tally (t, strcmp (info.status, 'solved') && abs (value - cases{k, 4}) <= 1e-7 * max (1, abs (cases{k, 4})), ...
               sprintf ('%s: %s, value %.12g, expected %.12g', what, info.status, value, cases{k, 4}));
    write_cbf (g, A, b, c, K, c0);
    [A2, b2, c2, K2, c02] = read_cbf (g);
    why = differences ({A2, b2, c2, K2, c02}, {A, b, c, K, c0});
    t = tally (t, isempty (why), [what ': written and read back, other ' why]);
    % the same file with CRLF line ends
    write_text (g, sprintf ('%s\r\n', lines{:}));
    [A2, b2, c2, K2, c02] = read_cbf (g);
    why = differences ({A2, b2, c2, K2, c02}, {A, b, c, K, c0});
    t = tally (t, isempty (why), [what ': with CRLF line ends, other ' why]);
  end
end

function s = disp_cone (K)
  s = strtrim (evalc ('disp (K)'));
end

function [A, c, K] = rotated_as_q (A, c, K)
  % Each rotated cone (x0, x1, x2) as a second-order cone in the
  % variables u = M*x, M = [1 1; 1 -1]/sqrt(2) on (x0, x1), its own
  % inverse: 2*x0*x1 = u0^2 - u1^2, and x0, x1 >= 0 iff u0 >= |u1|.
  % The rotated cones follow the second-order ones: they join K.q.
  if (~isfield (K, 'r'))
    return;
  end
  M = [1 1; 1 -1] / sqrt (2);
  first = K.f + K.l + sum (K.q);
  for p = K.r
    j = first + [1, 2];
    A(:, j) = A(:, j) * M;
    c(j) = M * c(j);
    first = first + p;
  end
  K.q = [K.q, K.r];
  K = rmfield (K, 'r');
end

function t = models (t, folder, here)
  % Each model of the small sets (those of every kind) written and read back: the same bits (but for the
  % semidefinite blocks, whose slack columns the file holds as their
  % symmetric parts) and solved by conesolve to the stored optimum.
  sets = {socp_models('small'), model_refs(fullfile (here, 'socp_models_ref.txt'), 5, 3);
          sdp_models('small'), model_refs(fullfile (here, 'sdp_models_ref.txt'), 3, 4)};
  f = fullfile (folder, 'model.cbf');
  quiet = struct ('verbose', false);
  for s = 1:rows (sets)
    ref = sets{s, 2};
    for m = sets{s, 1}
      r = ref(strcmp ({ref.name}, m.name));
      [A, b, c, K] = socp_standard_form (m);
      write_cbf (f, A, b, c, K);
      [A2, b2, c2, K2, c02] = read_cbf (f);
      what = ['model ' m.name];
      if (~isfield (K, 's'))
        why = differences ({A2, b2, c2, K2, c02}, {A, b, c, full_cone(K), 0});
        t = tally (t, isempty (why), [what ': read back, other ' why]);
      end
      [x, y, info] = conesolve (A2, b2, c2, K2, quiet);
      ok = ~isempty (r) && strcmp (info.status, r.status);
      if (ok && strcmp (r.status, 'solved'))
        ok = abs (info.pobj - r.pobj) <= 1e-6 * max (1, abs (r.pobj));
      end
      t = tally (t, ok, sprintf ('%s: read back, %s, c''*x %.12g', what, info.status, info.pobj));
    end
  end
end
