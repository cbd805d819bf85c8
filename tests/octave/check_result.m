function [ok, m] = check_result (A, b, c, K, status, x, y, z, tol)
  % Whether a cone solver's result holds on the data it was given, by
  % measures that do not depend on the data's units:
  %   [ok, m] = check_result (A, b, c, K, status, x, y, z)
  %   [ok, m] = check_result (..., 'loose')   the looser tolerance
  %   [ok, m] = check_result (..., tol)       tolerance tol
  %   [strict, loose] = check_result ()       the two tolerances
  % for min c'*x, A*x = b, x in K and max b'*y, z = c - A'*y in K*, with K
  % of K.f free variables, K.l nonnegative ones, second-order cones of the
  % sizes K.q (x0 >= norm(x1)), rotated cones of the sizes K.r
  % (2*x0*x1 >= norm(x2)^2, x0, x1 >= 0) and semidefinite blocks of the
  % orders K.s (each its n^2 entries in column order), in that order.
  % status names what the result claims:
  %   'solved' (or 'solved inaccurate'): a solution,
  %     norm(A*x - b)        <= tol*(nA*norm(x) + norm(b))
  %     norm(A'*y + z - c)   <= tol*(nA*norm(y) + norm(c))
  %     abs(c'*x - b'*y)     <= tol*(norm(c)*norm(x) + norm(b)*norm(y))
  %     dist(x, K) <= tol*norm(x),  dist(z, K*) <= tol*norm(z)
  %   'primal infeasible' (or ... inaccurate): y a certificate,
  %     b'*y > 0,  dist(-A'*y, K*) <= tol*nA*norm(y)
  %   'dual infeasible' (or ... inaccurate): x a certificate,
  %     c'*x < 0,  norm(A*x) <= tol*nA*norm(x),
  %     dist(x, K) <= tol*norm(x)
  %   anything else: no claim, ok is true and nothing is checked.
  % nA is norm(A, 'fro') (dense or sparse: from the stored entries; at
  % least the 2-norm, at most sqrt(rank(A)) times it). dist is each
  % block's violation, the 2-norm over the blocks: max(0, -x_i) for a
  % nonnegative entry, max(0, norm(x1) - x0) for a second-order cone (a
  % rotated one as the second-order cone it is a rotation of), max(0,
  % -lambda_min) of the symmetric part for a semidefinite block, and
  % norm(z_i) for a free entry in K*. On a semidefinite block A's rows, c,
  % x and z count by their symmetric parts. Returns ok and m: the claim
  % checked (m.claim: 'solution', 'primal certificate', 'dual
  % certificate' or 'none'), each measure as its left side over its
  % right side's scale (m.pres, m.dres, m.gap, m.xcone, m.zcone; m.pinf;
  % m.dinf, m.xcone; m.worst, the largest, Inf when b'*y or c'*x has the
  % wrong sign, is at most tol when ok), m.by and m.cx (b'*y and c'*x
  % over norm(b)*norm(y) and norm(c)*norm(x)), m.tol, and m.text, the
  % measures in one line.
  STRICT = 1e-7;
  LOOSE = 1e-4;
  if (nargin == 0)
    ok = STRICT;
    m = LOOSE;
    return;
  end
  if (nargin < 9 || isempty (tol))
    tol = STRICT;
  elseif (ischar (tol))
    tol = LOOSE;
  end
  m = struct ('claim', 'none', 'tol', tol, 'worst', 0, 'text', '');
  ok = true;
  if (strncmp (status, 'solved', 6))
    m.claim = 'solution';
  elseif (strncmp (status, 'primal infeasible', 17))
    m.claim = 'primal certificate';
  elseif (strncmp (status, 'dual infeasible', 15))
    m.claim = 'dual certificate';
  else
    m.text = sprintf ('status ''%s'': no claim', status);
    return;
  end

  C = cone_of (K);
  [mA, n] = size (A);
  b = full (double (b(:)));
  c = full (double (c(:)));
  x = full (double (x(:)));
  y = full (double (y(:)));
  z = full (double (z(:)));
  if (C.n ~= n || numel (b) ~= mA || numel (c) ~= n)
    error ('check_result: the data do not agree with K (%d columns, K has %d).', n, C.n);
  end
  [A, c] = symmetric_parts (A, c, C);
  x = symmetric_parts (x, [], C);
  nA = norm (A, 'fro');
  nb = norm (b);
  nc = norm (c);
  switch (m.claim)
    case 'solution'
      z = symmetric_parts (z, [], C);
      sizes = [numel(x), numel(y), numel(z)] == [n, mA, n];
      if (~all (sizes) || ~all (isfinite ([x; y; z])))
        [ok, m] = refuse (m, 'x, y or z of the wrong size or not finite');
        return;
      end
      nx = norm (x);
      ny = norm (y);
      m.pres = ratio (norm (A * x - b), nA * nx + nb);
      m.dres = ratio (norm (A' * y + z - c), nA * ny + nc);
      m.gap = ratio (abs (c' * x - b' * y), nc * nx + nb * ny);
      m.xcone = ratio (violation (x, C, false), nx);
      m.zcone = ratio (violation (z, C, true), norm (z));
      m.worst = max ([m.pres, m.dres, m.gap, m.xcone, m.zcone]);
      m.text = sprintf ('pres %.1e, dres %.1e, gap %.1e, x in K %.1e, z in K* %.1e', ...
                        m.pres, m.dres, m.gap, m.xcone, m.zcone);
    case 'primal certificate'
      if (numel (y) ~= mA || ~all (isfinite (y)) || ~any (y))
        [ok, m] = refuse (m, 'y of the wrong size, not finite or zero');
        return;
      end
      % (homogeneous in y: scaled to keep A'*y finite)
      y = y / max (abs (y));
      ny = norm (y);
      by = b' * y;
      m.by = ratio (by, nb * ny);
      m.pinf = ratio (violation (-(A' * y), C, true), nA * ny);
      m.worst = m.pinf;
      if (~(by > 0))
        m.worst = Inf;
      end
      m.text = sprintf ('b''*y %.3e (%.1e of norm(b)*norm(y)), -A''*y in K* %.1e', ...
                        by, m.by, m.pinf);
    case 'dual certificate'
      if (numel (x) ~= n || ~all (isfinite (x)) || ~any (x))
        [ok, m] = refuse (m, 'x of the wrong size, not finite or zero');
        return;
      end
      x = x / max (abs (x));
      nx = norm (x);
      cx = c' * x;
      m.cx = ratio (cx, nc * nx);
      m.dinf = ratio (norm (A * x), nA * nx);
      m.xcone = ratio (violation (x, C, false), nx);
      m.worst = max (m.dinf, m.xcone);
      if (~(cx < 0))
        m.worst = Inf;
      end
      m.text = sprintf ('c''*x %.3e (%.1e of norm(c)*norm(x)), A*x %.1e, x in K %.1e', ...
                        cx, m.cx, m.dinf, m.xcone);
  end
  ok = m.worst <= tol;
  m.text = sprintf ('%s: %s (worst %.1e, tolerance %.0e)', m.claim, m.text, m.worst, tol);
end

function r = ratio (num, den)
  % num relative to den; 0/0 is 0 (an exact zero on zero data)
  if (num == 0)
    r = 0;
  else
    r = num / den;
  end
end

function [ok, m] = refuse (m, why)
  ok = false;
  m.worst = Inf;
  m.text = sprintf ('%s: %s', m.claim, why);
end

function C = cone_of (K)
  % The block structure: counts and sizes of every kind, and the offsets.
  C.f = field_sum (K, 'f');
  C.l = field_sum (K, 'l');
  C.q = field_list (K, 'q');
  C.r = field_list (K, 'r');
  C.s = field_list (K, 's');
  C.n = C.f + C.l + sum (C.q) + sum (C.r) + sum (C.s .^ 2);
end

function v = field_sum (K, name)
  v = 0;
  if (isfield (K, name) && ~isempty (K.(name)))
    v = double (K.(name));
  end
end

function v = field_list (K, name)
  v = zeros (1, 0);
  if (isfield (K, name) && ~isempty (K.(name)))
    v = double (K.(name)(:)');
  end
end

function [u, c] = symmetric_parts (u, c, C)
  % The semidefinite blocks' columns of u (a vector or the matrix A) and
  % entries of c as their symmetric parts.
  o = C.f + C.l + sum (C.q) + sum (C.r);
  for k = C.s
    j = o + (1:k^2);
    t = o + reshape (reshape (1:k^2, k, k)', 1, []);
    if (isvector (u) && size (u, 2) == 1)
      u(j) = (u(j) + u(t)) / 2;
    else
      u(:, j) = (u(:, j) + u(:, t)) / 2;
    end
    if (~isempty (c))
      c(j) = (c(j) + c(t)) / 2;
    end
    o = o + k^2;
  end
end

function d = violation (u, C, dual)
  % The 2-norm of the blocks' violations of K (of K* with dual: the free
  % entries must be 0, the other cones are self-dual); Inf when u is not
  % finite.
  if (~all (isfinite (u)))
    d = Inf;
    return;
  end
  v = zeros (0, 1);
  if (dual)
    v = abs (u(1:C.f));
  end
  o = C.f;
  v = [v; max(0, -u(o + (1:C.l)))];
  o = o + C.l;
  for k = C.q
    w = u(o + (1:k));
    v(end + 1, 1) = max (0, norm (w(2:end)) - w(1));
    o = o + k;
  end
  for k = C.r
    % (x0 + x1, x0 - x1, sqrt(2)*x2)/sqrt(2) is in the second-order cone
    w = u(o + (1:k));
    v(end + 1, 1) = max (0, norm ([(w(1) - w(2)) / sqrt(2); w(3:end)]) - (w(1) + w(2)) / sqrt (2));
    o = o + k;
  end
  for k = C.s
    U = reshape (u(o + (1:k^2)), k, k);
    v(end + 1, 1) = max (0, -min (eig ((U + U') / 2)));
    o = o + k^2;
  end
  d = norm (v);
end
