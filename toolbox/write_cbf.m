function write_cbf (file, A, b, c, K, c0)
% WRITE_CBF  Write a cone program to a file in the Conic Benchmark Format.
%
%   write_cbf(file, A, b, c, K)
%   write_cbf(file, A, b, c, K, c0)
%
%   Writes  minimize c'*x + c0  subject to  A*x = b,  x in K  as a CBF
%   file (version 3, OBJSENSE MIN): the scalar variables in the chunks F
%   (K.f), L+ (K.l), one Q chunk for each cone of K.q and one QR chunk for
%   each of K.r, the semidefinite blocks of K.s as PSDVAR, the rows of A
%   as one CON chunk L=. c0 is 0 when not given.
%
%   A     real m-by-n matrix, full or sparse.
%   b, c  real vectors of lengths m and n.
%   K     struct with any of the fields f, l, q, s of conesolve (help
%         socpsolve) and r, the sizes (at least 2) of rotated second-order
%         cones [x0; x1; x2] with 2*x0*x1 >= norm(x2)^2, x0, x1 >= 0, held
%         in x after the K.q cones and before the K.s blocks;
%         K.f + K.l + sum(K.q) + sum(K.r) + sum(K.s.^2) must be n.
%   c0    real scalar, the objective's constant.
%
%   Numbers are written with 17 significant digits, and only the nonzero
%   ones: read_cbf gives A, b, c, K and c0 back to the bit. On a
%   semidefinite block the file holds the symmetric part of each row of A
%   and of c (entries (k, l) and (l, k) become one coordinate); when that
%   part is A's row itself, as it is for the problems read_cbf returns,
%   the bits come back too.
%
%   Example:
%     f = [tempname() '.cbf'];
%     write_cbf(f, sparse([0 1 1]), 2, [1; 0; 0], struct('q', 3));
%     [A, b, c, K] = read_cbf(f);  delete(f);
%     same = isequal(A, sparse([0 1 1])) && b == 2 && K.q == 3   % same = 1
%
%   See also READ_CBF, CONESOLVE.
  if (nargin < 5 || nargin > 6)
    error ('write_cbf: file, A, b, c and K are required.');
  end
  if (nargin < 6)
    c0 = 0;
  end
  if (~ischar (file) || size (file, 1) ~= 1)
    error ('write_cbf: the file name must be a string.');
  end
  if (~isnumeric (A) || ~isreal (A) || ndims (A) ~= 2)
    error ('write_cbf: A must be a real matrix.');
  end
  [m, n] = size (A);
  if (~isnumeric (b) || ~isreal (b) || numel (b) ~= m || (m > 0 && ~isvector (b)))
    error ('write_cbf: b must be a real vector of size(A, 1) entries.');
  end
  if (~isnumeric (c) || ~isreal (c) || numel (c) ~= n || (n > 0 && ~isvector (c)))
    error ('write_cbf: c must be a real vector of size(A, 2) entries.');
  end
  if (~isnumeric (c0) || ~isreal (c0) || numel (c0) ~= 1)
    error ('write_cbf: c0 must be a real scalar.');
  end
  [nf, nl, q, r, s] = cone (K);
  ns = nf + nl + sum (q) + sum (r);
  if (ns + sum (s .^ 2) ~= n)
    error ('write_cbf: K.f + K.l + sum(K.q) + sum(K.r) + sum(K.s.^2) must equal size(A, 2).');
  end
  A = sparse (double (A));
  b = full (double (b(:)));
  c = full (double (c(:)));
  c0 = full (double (c0));
  [ai, aj, av] = find (A);
  ai = ai(:);
  aj = aj(:);
  av = av(:);
  if (~all (isfinite ([av; b; c; c0])))
    error ('write_cbf: A, b, c and c0 must be finite.');
  end

  % the semidefinite blocks: "row block k l value" and "block k l value"
  F = zeros (0, 5);
  G = zeros (0, 4);
  first = ns;
  for j = 1:numel (s)
    [kk, ll] = ndgrid (0:s(j) - 1, 0:s(j) - 1);
    low = kk >= ll;
    kk = kk(low);
    ll = ll(low);
    lower = first + ll * s(j) + kk + 1;
    upper = first + kk * s(j) + ll + 1;
    [i, t, v] = symmetric_part (A(:, lower), A(:, upper));
    F = [F; i - 1, (j - 1) * ones(numel(i), 1), kk(t), ll(t), v]; %#ok<AGROW>
    [~, t, v] = symmetric_part (sparse (c(lower)'), sparse (c(upper)'));
    G = [G; (j - 1) * ones(numel(t), 1), kk(t), ll(t), v]; %#ok<AGROW>
    first = first + s(j) ^ 2;
  end
  scalar = aj <= ns;
  jc = find (c(1:ns));
  ib = find (b);

  fid = fopen (file, 'w');
  if (fid < 0)
    error ('write_cbf: cannot open %s for writing.', file);
  end
  try
    fprintf (fid, 'VER\n3\n\nOBJSENSE\nMIN\n\n');
    if (~isempty (s))
      fprintf (fid, 'PSDVAR\n%d\n', numel (s));
      fprintf (fid, '%d\n', s);
      fprintf (fid, '\n');
    end
    names = [repmat({'F'}, 1, nf > 0), repmat({'L+'}, 1, nl > 0), repmat({'Q'}, 1, numel (q)), ...
             repmat({'QR'}, 1, numel (r))];
    sizes = [nf(nf > 0), nl(nl > 0), q, r];
    fprintf (fid, 'VAR\n%d %d\n', ns, numel (sizes));
    for k = 1:numel (sizes)
      fprintf (fid, '%s %d\n', names{k}, sizes(k));
    end
    fprintf (fid, '\n');
    if (m > 0)
      fprintf (fid, 'CON\n%d 1\nL= %d\n\n', m, m);
    end
    section (fid, 'OBJFCOORD', '%d %d %d %.17g\n', G);
    section (fid, 'OBJACOORD', '%d %.17g\n', [jc - 1, c(jc)]);
    if (c0 ~= 0)
      fprintf (fid, 'OBJBCOORD\n%.17g\n\n', c0);
    end
    section (fid, 'FCOORD', '%d %d %d %d %.17g\n', F);
    section (fid, 'ACOORD', '%d %d %.17g\n', [ai(scalar) - 1, aj(scalar) - 1, av(scalar)]);
    section (fid, 'BCOORD', '%d %.17g\n', [ib - 1, -b(ib)]);
  catch err
    fclose (fid);
    rethrow (err);
  end
  if (fclose (fid) ~= 0)
    error ('write_cbf: cannot write %s.', file);
  end
end

function [nf, nl, q, r, s] = cone (K)
  % The fields of K, checked; a missing field counts as none.
  if (~isstruct (K) || numel (K) ~= 1)
    error ('write_cbf: K must be a struct with fields f, l, q, r and s.');
  end
  extra = setdiff (fieldnames (K), {'f', 'l', 'q', 'r', 's'});
  if (~isempty (extra))
    error ('write_cbf: K may have only the fields f, l, q, r and s.');
  end
  nf = field (K, 'f', 0, true);
  nl = field (K, 'l', 0, true);
  q = field (K, 'q', 1, false);
  r = field (K, 'r', 2, false);
  s = field (K, 's', 1, false);
end

function v = field (K, name, least, scalar)
  v = zeros (1, 0);
  if (scalar)
    v = 0;
  end
  if (isfield (K, name) && ~isempty (K.(name)))
    v = K.(name);
    if (~isnumeric (v) || ~isreal (v) || ~isvector (v) || (scalar && numel (v) ~= 1) ...
        || any (v ~= fix (v)) || any (v < least))
      if (scalar)
        error ('write_cbf: K.%s must be a nonnegative integer.', name);
      end
      error ('write_cbf: K.%s must be a vector of integers of at least %d.', name, least);
    end
    v = reshape (double (full (v)), 1, []);
  end
end

function [i, t, v] = symmetric_part (L, U)
  % The nonzeros of (L + U)/2, halved one by one where L + U overflows.
  [i, t, v] = find ((L + U) / 2);
  i = i(:);
  t = t(:);
  v = v(:);
  big = isinf (v);
  if (any (big))
    at = sub2ind (size (L), i(big), t(big));
    v(big) = full (L(at)) / 2 + full (U(at)) / 2;
  end
end

function section (fid, key, format, rows)
  % A coordinate section, left out when it has no lines.
  if (~isempty (rows))
    fprintf (fid, '%s\n%d\n', key, size (rows, 1));
    fprintf (fid, format, rows');
    fprintf (fid, '\n');
  end
end

%!test  # every kind of cone, back to the bit
%! K = struct ('f', 2, 'l', 1, 'q', [3 1], 'r', 3, 's', [2 1]);
%! % columns: 2 free, 1 nonnegative, cones of 3 and 1, a rotated cone of 3,
%! % then blocks of orders 2 (symmetric rows) and 1
%! A = sparse ([1 0 0 0.1 0 0 0 0 0 1/3 2 2 2 0 0; 0 -1e-300 0 0 0 7 0 1 0 0 0 0 0 5 pi]);
%! b = [1; -2];  c = [0 1 2 3 4 5 6 7 8 9 10 11 11 13 -14]';
%! f = [tempname() '.cbf'];
%! write_cbf (f, A, b, c, K, -0.5);
%! [A2, b2, c2, K2, c02] = read_cbf (f);
%! delete (f);
%! assert (isequal (A2, A) && isequal ([b2; c2; c02], [b; c; -0.5]));
%! assert (K2, struct ('f', 2, 'l', 1, 'q', [3 1], 's', [2 1], 'r', 3));
%!error <write_cbf: K.f \+ K.l \+ sum\(K.q\) \+ sum\(K.r\) \+ sum\(K.s.\^2\) must equal size\(A, 2\)> write_cbf ('x.cbf', 1, 1, 1, struct ('l', 2))
%!error <write_cbf: K.r must be a vector of integers of at least 2> write_cbf ('x.cbf', 1, 1, 1, struct ('r', 1))
%!error <write_cbf: A, b, c and c0 must be finite> write_cbf ('x.cbf', 1, Inf, 1, struct ('l', 1))
