function [x, y, info] = socpsolve (A, b, c, K, opts, name)
% SOCPSOLVE  Solve a cone program (the cone solver under its former name).
%
%   [x, y, info] = socpsolve(A, b, c, K)
%   [x, y, info] = socpsolve(A, b, c, K, opts)
%
%   The same solver as conesolve (help conesolve: the problem, the cones
%   K.f, K.l, K.q, K.r and K.s, the options, the statuses and the fields
%   of info), whose messages and printed table name socpsolve. It makes
%   one call of the compiled coneipm.
%
%   Example: the least x(1) >= norm(x(2:3)) with x(2) + x(3) = 2
%     A = [0 1 1];  b = 2;  c = [1; 0; 0];  K.q = 3;
%     [x, y, info] = socpsolve(A, b, c, K, struct('verbose', false));
%     status = info.status                   % status = 'solved'
%     err = norm(x - [sqrt(2); 1; 1]) < 1e-6    % err = 1
%
%   See also CONESOLVE, CONEIPM, NEQMAT, JPROD, JQUOT.

  if (nargin < 6)
    name = 'socpsolve';
  end
  if (nargin < 4)
    error (['conekernels:' name ':arguments'], '%s: A, b, c and K are required.', name);
  end
  if (nargin < 5)
    opts = struct ();
  end
  if (~isa (A, 'double') || ~isa (b, 'double') || ~isa (c, 'double'))
    [A, b, c] = as_double (A, b, c);
  end
  [x, y, z, info] = solve_compiled (A, b, c, K, opts, name);
  info.z = z;
end

function [x, y, z, info] = solve_compiled (A, b, c, K, opts, name)
  % The compiled method; its errors as the caller's own (the plain MEX
  % build puts the command's name before the message).
  [A, b, c, K] = refuse_nd (A, b, c, K);
  try
    [x, y, z, info] = coneipm (A, b, c, K, opts, name);
  catch err
    message = err.message;
    if (strncmp (message, 'coneipm: ', 9))
      message = message(10:end);
    end
    rethrow (struct ('message', message, 'identifier', err.identifier, 'stack', err.stack));
  end
end

function [A, b, c, K] = refuse_nd (A, b, c, K)
  % An array of more than two dimensions as a cell, which coneipm refuses
  % with its message for that argument in the order of its checks (a host
  % may present such an array to it as a matrix).
  nd = @(v) ndims (v) > 2;
  if (nd (A))
    A = {A};
  end
  if (nd (b))
    b = {b};
  end
  if (nd (c))
    c = {c};
  end
  if (isstruct (K) && numel (K) == 1)
    f = fieldnames (K);
    for k = 1:numel (f)
      if (nd (K.(f{k})))
        K.(f{k}) = {K.(f{k})};
      end
    end
  end
end

function varargout = as_double (varargin)
  % Logical and other numeric data as double (the command takes double).
  varargout = varargin;
  for k = 1:nargin
    v = varargin{k};
    if ((islogical (v) || isnumeric (v)) && ~isa (v, 'double'))
      varargout{k} = double (v);
    end
  end
end
%!test  # the example of the help text
%! quiet = struct ('verbose', false);
%! [x, y, info] = socpsolve ([0 1 1], 2, [1; 0; 0], struct ('q', 3), quiet);
%! assert (info.status, 'solved');
%! assert (x, [sqrt(2); 1; 1], 1e-7);
%! assert (y, 1 / sqrt (2), 1e-7);
%!test  # a free variable: min t with t >= |u - 3|, u free, as x = [u; t; r], r = u - 3
%! [x, y, info] = socpsolve ([-1 0 1], -3, [0; 1; 0], struct ('f', 1, 'q', 2), struct ('verbose', false));
%! assert (info.status, 'solved');
%! assert (x(1), 3, 1e-6);
%! assert (info.pobj, 0, 1e-7);
%!test  # unbounded with a free variable: min -u with u = x1 >= 0
%! [x, y, info] = socpsolve ([1 -1], 0, [-1; 0], struct ('f', 1, 'l', 1), struct ('verbose', false));
%! assert (info.status, 'dual infeasible');
%! assert ([1 -1] * x, 0, 1e-7);  # to the tolerance of the certificate
%! assert ([-1 0] * x, -1, 1e-9);
%! assert (x(2) >= 0);
%!test  # a redundant row is removed (its y is 0); a contradicting one is infeasible
%! A = [0 1 1; 0 2 2];  c = [1; 0; 0];  K = struct ('q', 3);  quiet = struct ('verbose', false);
%! [x, y, info] = socpsolve (A, [2; 4], c, K, quiet);
%! assert (info.status, 'solved');
%! assert (numel (info.dependent), 1);
%! assert (y(info.dependent), 0);
%! assert (x, [sqrt(2); 1; 1], 1e-7);
%! [x, y, info] = socpsolve (A, [2; 5], c, K, quiet);
%! assert (info.status, 'primal infeasible');
%! assert ([2 5] * y, 1, 1e-12);
%! assert (norm (A' * y), 0, 1e-12);
%!error <K.f \+ K.l \+ sum\(K.q\) \+ sum\(K.r\) \+ sum\(K.s.\^2\) must equal size\(A, 2\)> socpsolve ([1 1], 1, [1; 1], struct ('f', 1, 'q', 2))
%!error <opts.normal 'dual' needs> socpsolve ([0 1 1], 2, [1; 0; 0], struct ('q', 3), struct ('normal', 'dual'))
%!test  # the sparse KKT path on a free variable, a linear one and a cone: the dense path's answer
%! A = sparse ([1 1 0 0 0; 0 -1 0 1 0; 1 0 1 0 1]);  b = [2; 0; 3];  c = [0; 1; 1; 0; 0];
%! K = struct ('f', 1, 'l', 1, 'q', 3);
%! [xs, ys, is] = socpsolve (A, b, c, K, struct ('verbose', false, 'path', 'sparse'));
%! [xd, yd, id] = socpsolve (A, b, c, K, struct ('verbose', false, 'path', 'dense'));
%! assert ({is.status, is.path, id.path}, {'solved', 'sparse', 'dense'});
%! assert (is.pobj, id.pobj, 1e-7 * max (1, abs (id.pobj)));
%! assert (xs, xd, 1e-5);
