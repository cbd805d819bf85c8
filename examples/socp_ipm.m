function [x, y, z, info] = socp_ipm(A, b, c, blk, tol, maxit)
% SOCP_IPM  Primal-dual interior-point method for the cone program pair
%   min c'*x  s.t.  A*x = b,  x in K      max b'*y  s.t.  A'*y + z = c,  z in K
% where K is a product of second-order cones of sizes blk (size 1 is x >= 0).
% Mehrotra predictor-corrector on the linearization of x o z = mu*e with the
% Jordan (arrow) product; the normal matrix is M = A*inv(L(z))*L(x)*A'.
% Prints one line per iteration; info has fields converged and iter.

  blk = blk(:);
  n = sum(blk); m = size(A, 1); p = numel(blk);
  last = cumsum(blk); first = last - blk + 1;
  e = zeros(n, 1); e(first) = 1;             % identity element of K

  % Gram blocks A_k*A_k', formed once per solve and reused by neqmat
  G = cell(1, p);
  for k = 1:p
    Ak = A(:, first(k):last(k));
    G{k} = Ak * Ak';
  end
  AAT = [G{:}];

  x = e; z = e; y = zeros(m, 1);
  nb = 1 + norm(b); nc = 1 + norm(c);
  info = struct('converged', false, 'iter', 0);
  step = 0;
  fprintf('%4s %11s %11s %11s %8s\n', 'iter', 'pres', 'dres', 'gap', 'step');
  for it = 0:maxit
    rp = b - A*x;
    rd = c - A'*y - z;
    pobj = c'*x; dobj = b'*y;
    pres = norm(rp) / nb;
    dres = norm(rd) / nc;
    gap = abs(pobj - dobj) / (1 + abs(pobj) + abs(dobj));
    fprintf('%4d %11.3e %11.3e %11.3e %8.4f\n', it, pres, dres, gap, step);
    info.iter = it;
    if max([pres, dres, gap]) < tol
      info.converged = true;
      break;
    end
    if it == maxit
      break;
    end

    mu = (x'*z) / p;
    xz = jprod(x, z, blk);
    [Lf, Uf, Pf] = lu(neqmat(A, AAT, x, z, blk));

    % predictor: aim at mu = 0
    [dxa, ~, dza] = newton(A, Lf, Uf, Pf, x, z, rp, rd, -xz, blk);
    aa = min([1, max_step(x, dxa, blk), max_step(z, dza, blk)]);
    sigma = (((x + aa*dxa)' * (z + aa*dza)) / p / mu)^3;

    % corrector: centring plus the second-order term dxa o dza
    rc = sigma*mu*e - xz - jprod(dxa, dza, blk);
    [dx, dy, dz] = newton(A, Lf, Uf, Pf, x, z, rp, rd, rc, blk);
    step = min([1, 0.98 * max_step(x, dx, blk), 0.98 * max_step(z, dz, blk)]);
    x = x + step*dx; y = y + step*dy; z = z + step*dz;
  end
end

function [dx, dy, dz] = newton(A, Lf, Uf, Pf, x, z, rp, rd, rc, blk)
% Solves A*dx = rp, A'*dy + dz = rd, L(z)*dx + L(x)*dz = rc through the
% factored normal matrix (Pf*M = Lf*Uf).  Near the optimum M is badly
% conditioned, so two refinement passes on the full system keep A*dx = rp.
  [dx, dy, dz] = reduce(A, Lf, Uf, Pf, x, z, rp, rd, rc, blk);
  for pass = 1:2
    ep = rp - A*dx;
    ed = rd - A'*dy - dz;
    ec = rc - jprod(z, dx, blk) - jprod(x, dz, blk);
    [ex, ey, ez] = reduce(A, Lf, Uf, Pf, x, z, ep, ed, ec, blk);
    dx = dx + ex; dy = dy + ey; dz = dz + ez;
  end
end

function [dx, dy, dz] = reduce(A, Lf, Uf, Pf, x, z, rp, rd, rc, blk)
% Eliminates dz = rd - A'*dy and dx = inv(L(z))*(rc - L(x)*dz).
  r = rp - A * jquot(z, rc - jprod(x, rd, blk), blk);
  dy = Uf \ (Lf \ (Pf * r));
  dz = rd - A'*dy;
  dx = jquot(z, rc - jprod(x, dz, blk), blk);
end

function a = max_step(x, d, blk)
% Largest t with x + t*d in K (inf if unbounded); x is interior.
  a = inf; o = 0;
  for k = 1:numel(blk)
    x0 = x(o+1); d0 = d(o+1);
    if blk(k) == 1
      t = inf;
      if d0 < 0, t = -x0 / d0; end
    else
      x1 = x(o+2:o+blk(k)); d1 = d(o+2:o+blk(k));
      % x + t*d leaves the cone at the first positive root of
      % (x0 + t*d0)^2 - ||x1 + t*d1||^2 = qa*t^2 + 2*qb*t + qc
      qa = d0^2 - d1'*d1;
      qb = x0*d0 - x1'*d1;
      qc = (x0 - norm(x1)) * (x0 + norm(x1));
      disc = qb^2 - qa*qc;
      if qa == 0
        tr = -qc / (2*qb);
      elseif disc < 0
        tr = [];
      else
        s = -(qb + (2*(qb >= 0) - 1) * sqrt(disc));
        tr = [s / qa, qc / s];
      end
      t = min([inf, tr(tr > 0)]);
    end
    a = min(a, t);
    o = o + blk(k);
  end
end
