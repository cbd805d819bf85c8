function check_builds_agree (out)
  % CHECK_BUILDS_AGREE  The three Octave builds of every command in one
  % session, on random block structures and finite values: the embedded
  % oct-files (out/octave), the plain MEX files (out/octave-mex, which ask
  % Octave for every product that sums) and the embedded MEX gateways
  % (out/octave-gateway) must give the same bits. jprod and jquot must
  % also give the bits of their steps written as Octave code, Octave making
  % the products. The MEX files are copied as NAME_mex.mex and
  % NAME_gateway.mex into a folder of their own, so that one session holds
  % all three builds.
  rand ('seed', 21);
  randn ('seed', 21);
  names = {'jprod', 'jquot', 'neqmat', 'hquot', 'congquot', 'coneipm'};
  dir = tempname ();
  mkdir (dir);
  cleanup = onCleanup (@() remove (dir));
  for c = 1:numel (names)
    copyfile (fullfile (out, 'octave-mex', [names{c} '.mex']), fullfile (dir, [names{c} '_mex.mex']));
    copyfile (fullfile (out, 'octave-gateway', [names{c} '.mex']), ...
              fullfile (dir, [names{c} '_gateway.mex']));
  end
  addpath (fullfile (out, 'octave'));
  addpath (dir);
  t = tally ();

  % The sum that a product of four lanes rounds otherwise: Octave's x'*v is 3.
  x = [0; 1e16; 3; -1e16; zeros(12, 1)];
  for b = {'', '_mex', '_gateway'}
    y = feval (['jprod' b{1}], x, ones (16, 1), 16);
    t = tally (t, y(1) == 3 && x' * ones (16, 1) == 3, ['jprod' b{1} ' of the sum that cancels']);
  end

  for trial = 1:60
    [x, v, blk] = jordan_case (trial);
    what = sprintf ('trial %d, blk %s', trial, abbreviated (blk));
    t = same_everywhere (t, 'jprod', {x, v, blk}, jprod_steps (x, v, blk), what);
    t = same_everywhere (t, 'jquot', {x, v, blk}, jquot_steps (x, v, blk), what);
  end
  for trial = 1:40
    [args, what] = neqmat_case (trial);
    t = same_everywhere (t, 'neqmat', args, [], what);
  end
  for trial = 1:30
    [A, Q, E, blk] = block_diagonal_case (trial);
    what = sprintf ('trial %d, blk %s', trial, abbreviated (blk));
    t = same_everywhere (t, 'congquot', {A, Q, E, blk}, [], what);
    t = same_everywhere (t, 'hquot', {A, E, blk}, [], what);
  end
  for trial = 1:24
    [args, what] = coneipm_case (trial);
    r = cell (3, 4);
    [r{1, :}] = coneipm (args{:});
    [r{2, :}] = coneipm_mex (args{:});
    [r{3, :}] = coneipm_gateway (args{:});
    builds = {'', 'plain MEX', 'gateway'};
    for b = 2:3
      why = same_solve (r(1, :), r(b, :));
      t = tally (t, isempty (why), sprintf ('coneipm: oct-file and %s differ in %s (%s)', ...
                                            builds{b}, why, what));
    end
  end
  tally (t, 'check_builds_agree');
end

% Empty when two coneipm results agree: x, y, z and every numeric field
% of info but the times bit for bit, its strings equal; else what differs.
function why = same_solve (a, b)
  why = '';
  for k = 1:3
    if (! same_bits (a{k}, b{k}))
      why = sprintf ('output %d', k);
      return;
    end
  end
  for f = fieldnames (a{4})'
    u = a{4}.(f{1});
    if (! isfield (b{4}, f{1}))
      why = ['info.' f{1} ' (missing)'];
    elseif (any (strcmp (f{1}, {'time', 'factor_time', 'solve_time'})))
      continue;
    elseif (ischar (u))
      if (! strcmp (u, b{4}.(f{1})))
        why = sprintf ('info.%s (''%s'', ''%s'')', f{1}, u, b{4}.(f{1}));
      end
    elseif (! same_bits (u, b{4}.(f{1})))
      why = ['info.' f{1}];
    end
    if (! isempty (why))
      return;
    end
  end
end

% A small feasible cone program, A dense or sparse: a linear program, or
% free and nonnegative variables with second-order cones, rotated cones
% or semidefinite blocks; the data made from interior points x and z.
function [args, what] = coneipm_case (trial)
  K = struct ('f', 0, 'l', 1 + randi (3));
  kinds = {'linear', 'second-order', 'rotated', 'semidefinite'};
  kind = kinds{1 + mod (trial, 4)};
  switch (kind)
    case 'second-order'
      K.f = double (mod (trial, 3) == 0);
      K.q = 1 + randi (5, 1, randi (3));
    case 'rotated'
      K.r = 2 + randi (4, 1, randi (3));
    case 'semidefinite'
      K.s = randi (4, 1, randi (2));
  end
  x = [zeros(K.f, 1); ones(K.l, 1)];
  z = [zeros(K.f, 1); ones(K.l, 1)];
  if (isfield (K, 'q'))
    for q = K.q
      x = [x; q; ones(q - 1, 1)];
      z = [z; q; -ones(q - 1, 1)];
    end
  end
  if (isfield (K, 'r'))
    for q = K.r
      x = [x; 1; 2; rand(q - 2, 1)];
      z = [z; 2; 1; -rand(q - 2, 1)];
    end
  end
  if (isfield (K, 's'))
    for q = K.s
      R = randn (q);
      X = R * R' + q * eye (q);
      Z = eye (q);
      x = [x; X(:)];
      z = [z; Z(:)];
    end
  end
  n = numel (x);
  m = randi ([1 n - 1]);
  A = randn (m, n);
  storage = 'dense';
  if (mod (trial, 3) == 1)
    A(rand (m, n) < 0.5) = 0;
    A(1, :) = 1;
    A = sparse (A);
    storage = 'sparse';
  end
  b = A * x;
  c = A' * randn (m, 1) + z;
  opts = struct ('verbose', false, 'maxit', 40);
  args = {A, b, c, K, opts};
  what = sprintf ('trial %d, %s, %s A, m = %d, n = %d', trial, kind, storage, m, n);
end

% Every build of command on args, compared bit for bit with each other and,
% when it is not empty, with want.
function t = same_everywhere (t, command, args, want, what)
  y = feval (command, args{:});
  ym = feval ([command '_mex'], args{:});
  yg = feval ([command '_gateway'], args{:});
  t = tally (t, same_bits (y, ym), sprintf ('%s: oct-file and plain MEX differ (%s)', command, what));
  t = tally (t, same_bits (y, yg), sprintf ('%s: oct-file and gateway differ (%s)', command, what));
  if (! isempty (want))
    t = tally (t, same_bits (y, want), ...
               sprintf ('%s: differs from its steps in Octave (%s)', command, what));
  end
end

function ok = same_bits (a, b)
  ok = issparse (a) == issparse (b) && isequal (size (a), size (b));
  if (ok && issparse (a))
    [ia, ja, va] = find (a);
    [ib, jb, vb] = find (b);
    ok = isequal (ia, ib) && isequal (ja, jb) && isequal (typecast (va, 'uint64'), typecast (vb, 'uint64'));
  elseif (ok)
    ok = isequal (typecast (a(:), 'uint64'), typecast (b(:), 'uint64'));
  end
end

function s = abbreviated (blk)
  if (numel (blk) <= 8)
    s = mat2str (blk(:)');
  else
    s = sprintf ('%d blocks, %d entries', numel (blk), sum (blk));
  end
end

% Values of wide magnitudes and both signs, zeros among them, so that sums
% round differently in another order.
function a = wide (n)
  a = randn (n, 1) .* 10 .^ randi ([-6 6], n, 1);
  a(rand (n, 1) < 0.05) = 0;
end

% Blocks of 1 to 40 entries (the BLAS's kernels take 16 at a time), now and
% then a long one, one block of all of x, and hundreds of blocks (which the
% embedded builds take in chunks of 256); interior cone points for jquot to
% divide by, and every other trial values of any sign.
function [x, v, blk] = jordan_case (trial)
  switch (mod (trial, 5))
    case 0
      blk = 2 + randi (3000);
    case 1
      blk = randi (40, 1, randi (30));
    case 2
      blk = [randi(40, 1, 5), 100 + randi(900), randi(3, 1, 10)];
    case 3
      blk = randi ([14 18], 1, 20);
    otherwise
      blk = randi (20, 1, 300 + randi (500));
  end
  if (sum (blk) < 2)
    blk(end+1) = 2;
  end
  n = sum (blk);
  v = wide (n);
  x = wide (n);
  if (mod (trial, 2) == 0)
    at = 0;
    for k = 1:numel (blk)
      idx = at+1:at+blk(k);
      x(idx(1)) = norm (x(idx(2:end))) * (1 + rand ()) + rand ();
      at += blk(k);
    end
  end
end

% jprod's steps with Octave's products: y = x0 * v, y0 = [0, x1'] * v + y0,
% y = y + (0; x1) * v0.
function y = jprod_steps (x, v, blk)
  y = zeros (size (x));
  at = 0;
  for k = 1:numel (blk)
    idx = at+1:at+blk(k);
    t = x(idx);
    vk = v(idx);
    x0 = t(1);
    t(1) = 0;
    yk = x0 * vk;
    yk(1) = t.' * vk + yk(1);
    yk = yk + t * vk(1);
    y(idx) = yk;
    at += blk(k);
  end
end

% jquot's steps with Octave's products s = [0, x1'] * (0; x1) and
% u = [0, x1'] * v (a row of its own, so that Octave takes ddot, not the
% symmetric product it takes for t' * t).
function y = jquot_steps (x, v, blk)
  y = zeros (size (x));
  at = 0;
  for k = 1:numel (blk)
    idx = at+1:at+blk(k);
    t = x(idx);
    vk = v(idx);
    x0 = t(1);
    v0 = vk(1);
    t(1) = 0;
    row = t.';
    s = row * t;
    u = row * vk;
    g = x0 * x0 - s;
    yk = t;
    yk(1) = ((s / x0) * v0 - u) / g;
    tt = u / x0 - v0;
    yk(2:end) = (yk(2:end) / g) * tt;
    y(idx) = vk / x0 + yk;
    at += blk(k);
  end
end

% A dense or sparse, AAT dense or sparse (its blocks A_k*A_k'), blocks of
% 1 to 20 entries, now and then one wide block; cone points x and z.
function [args, what] = neqmat_case (trial)
  m = randi (60);
  if (mod (trial, 5) == 0)
    blk = [randi(20, 1, randi(4)), 20 + randi(60)];
  else
    blk = randi (20, 1, randi (12));
  end
  if (sum (blk) < 2)
    blk(end+1) = 2;
  end
  n = sum (blk);
  A = randn (m, n) .* 10 .^ randi ([-3 3], m, n);
  sparseA = mod (trial, 2) == 1;
  if (sparseA)
    A(rand (m, n) < 0.7) = 0;
    A = sparse (A);
  end
  x = zeros (n, 1);
  z = zeros (n, 1);
  AAT = zeros (m, m * numel (blk));
  at = 0;
  for k = 1:numel (blk)
    idx = at+1:at+blk(k);
    for w = {'x', 'z'}
      tail = randn (blk(k) - 1, 1);
      point = [norm(tail) * (1 + rand()) + 0.1; tail];
      if (w{1} == 'x')
        x(idx) = point;
      else
        z(idx) = point;
      end
    end
    Ak = full (A(:, idx));
    AAT(:, (k-1)*m+1:k*m) = Ak * Ak';
    at += blk(k);
  end
  sparseAAT = mod (trial, 4) >= 2;
  if (sparseAAT)
    AAT = sparse (AAT);
  end
  args = {A, AAT, x, z, blk};
  storage = {'dense', 'sparse'};
  what = sprintf ('trial %d, m = %d, %s A, %s AAT, blk %s', trial, m, storage{1 + sparseA}, ...
                  storage{1 + sparseAAT}, abbreviated (blk));
end

% Sparse block-diagonal A, Q and Evsum (its blocks l_i + l_j, full) with
% blocks of 1 to 12 entries, now and then one of 40.
function [A, Q, E, blk] = block_diagonal_case (trial)
  blk = randi (12, 1, 2 + randi (8));
  if (mod (trial, 6) == 0)
    blk(end+1) = 40;
  end
  a = cell (1, numel (blk));
  q = a;
  e = a;
  for k = 1:numel (blk)
    a{k} = randn (blk(k)) .* 10 .^ randi ([-4 4], blk(k));
    q{k} = randn (blk(k));
    l = 1 + rand (blk(k), 1);
    e{k} = l + l';
  end
  A = sparse (blkdiag (a{:}));
  Q = sparse (blkdiag (q{:}));
  E = sparse (blkdiag (e{:}));
end

function remove (dir)
  confirm_recursive_rmdir (false, 'local');
  rmdir (dir, 's');
end
