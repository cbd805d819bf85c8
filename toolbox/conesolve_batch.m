function [x, y, info, engine] = conesolve_batch (problems, opts, workers)
% CONESOLVE_BATCH  Solve many cone programs at once, one process each.
%
%   [x, y, info] = conesolve_batch(problems)
%   [x, y, info] = conesolve_batch(problems, opts, workers)
%   [x, y, info, engine] = conesolve_batch(...)
%
%   problems  a struct array with fields A, b, c and K, each problem as
%             conesolve takes it; an optional field opts holds a problem's
%             own options, taken over the shared ones field by field
%   opts      conesolve's options for every problem (default: none);
%             verbose is false unless given, and threads is set to 1
%   workers   the number of processes (default: the processors of the
%             machine, at most numel(problems)); 1 solves in this process
%
%   x, y and info are cell arrays of the size of problems: x{k}, y{k} and
%   info{k} are what conesolve(A, b, c, K, opts) returns for problems(k).
%   engine says how the batch ran:
%     'parcellfun'  Octave's parallel package (Debian's octave-parallel),
%                   loaded if installed; each worker a process of its own
%     'parfor'      MATLAB with the Parallel Computing Toolbox: parfor on
%                   the current pool, or a new pool of workers processes
%     'loop'        one after the other in this process: workers is 1,
%                   there is one problem, or neither engine is there
%
%   Each problem is solved on one thread: opts.threads = 1 (the BLAS's
%   products of the compiled solver), and in every worker the environment
%   variables OPENBLAS_NUM_THREADS and CONEKERNELS_THREADS are 1 (the
%   latter read by neqmat at each call; the loop sets it for its time and
%   puts the session's value back). A BLAS that read its thread count
%   when the process started keeps it outside the solver's products
%   (start Octave with OPENBLAS_NUM_THREADS=1 where that matters). The results are the same to the bit as
%   conesolve's with opts.threads = 1 in this process, one problem after
%   another, whichever engine runs them; only the times in info differ.
%
%   A problem that raises an error stops the batch with the error's
%   identifier and the message 'conesolve_batch: problem K: ' followed by
%   conesolve's message.
%
%   Example: a sweep of the right-hand side of a small SOCP
%     for k = 1:8
%       P(k) = struct('A', [1 1 1], 'b', k, 'c', [1; 0; 0], 'K', struct('q', 3));
%     end
%     [x, y, info] = conesolve_batch(P);
%     objectives = cellfun(@(s) s.pobj, info)
%
%   See also CONESOLVE.
  if (nargin < 1)
    error ('conekernels:conesolve_batch:arguments', 'conesolve_batch: problems are required.');
  end
  if (~isstruct (problems) || ~all (isfield (problems, {'A', 'b', 'c', 'K'})))
    error ('conekernels:conesolve_batch:problems', ...
           'conesolve_batch: problems must be a struct array with fields A, b, c and K.');
  end
  if (nargin < 2 || isempty (opts))
    opts = struct ();
  end
  if (~isstruct (opts) || ~isscalar (opts))
    error ('conekernels:conesolve_batch:opts', 'conesolve_batch: opts must be a struct.');
  end
  if (~isfield (opts, 'verbose'))
    opts.verbose = false;
  end
  opts.threads = 1;
  n = numel (problems);
  if (nargin < 3 || isempty (workers))
    workers = processors ();
  end
  if (~isnumeric (workers) || ~isscalar (workers) || ~isreal (workers) || ...
      workers < 1 || workers ~= fix (workers) || isinf (workers))
    error ('conekernels:conesolve_batch:workers', ...
           'conesolve_batch: workers must be a positive integer.');
  end
  workers = min (workers, n);

  engine = 'loop';
  if (workers > 1)
    if (exist ('OCTAVE_VERSION', 'builtin'))
      if (octave_parallel ())
        engine = 'parcellfun';
      end
    elseif (matlab_parallel ())
      engine = 'parfor';
    end
  end

  results = cell (size (problems));
  switch (engine)
    case 'parcellfun'
      % the worker function takes the shared options as an argument of its
      % own: a handle to a subfunction crosses to the workers, a closure
      % over one does not
      shared = repmat ({opts}, size (problems));
      worker = repmat ({true}, size (problems));
      results = parcellfun (workers, @solve_one, num2cell (problems), shared, worker, ...
                            'UniformOutput', false, 'VerboseLevel', 0);
    case 'parfor'
      if (isempty (gcp ('nocreate')))
        parpool (workers);
      end
      parfor (k = 1:n, workers)
        results{k} = solve_one (problems(k), opts, true);
      end
    otherwise
      % neqmat on one thread here too, the session's count put back after
      saved = getenv ('CONEKERNELS_THREADS');
      restore = onCleanup (@() setenv ('CONEKERNELS_THREADS', saved));
      setenv ('CONEKERNELS_THREADS', '1');
      for k = 1:n
        results{k} = solve_one (problems(k), opts, false);
      end
      clear restore;
  end

  x = cell (size (problems));
  y = cell (size (problems));
  info = cell (size (problems));
  for k = 1:n
    r = results{k};
    if (~isempty (r.message))
      error (r.identifier, 'conesolve_batch: problem %d: %s', k, r.message);
    end
    x{k} = r.x;
    y{k} = r.y;
    info{k} = r.info;
  end
end

function r = solve_one (p, opts, worker)
  % One problem, in a worker process or here; an error comes back as its
  % message and identifier, for the batch to raise with the problem's index.
  if (worker)
    setenv ('OPENBLAS_NUM_THREADS', '1');
    setenv ('CONEKERNELS_THREADS', '1');
  end
  if (isfield (p, 'opts') && isstruct (p.opts))
    names = fieldnames (p.opts);
    for i = 1:numel (names)
      if (~strcmp (names{i}, 'threads'))
        opts.(names{i}) = p.opts.(names{i});
      end
    end
  end
  r = struct ('x', [], 'y', [], 'info', [], 'message', '', 'identifier', '');
  try
    [r.x, r.y, r.info] = conesolve (p.A, p.b, p.c, p.K, opts);
  catch err
    r.message = err.message;
    r.identifier = err.identifier;
    if (isempty (r.identifier))
      r.identifier = 'conekernels:conesolve_batch:problem';
    end
  end
end

function n = processors ()
  % the processors this process may use
  if (exist ('OCTAVE_VERSION', 'builtin'))
    n = nproc ();
  else
    n = feature ('numcores');
  end
end

function ok = octave_parallel ()
  % parcellfun, from the parallel package if it is installed
  ok = exist ('parcellfun', 'file') == 2;
  if (~ok)
    try
      if (~isempty (pkg ('list', 'parallel')))
        pkg ('load', 'parallel');
        ok = exist ('parcellfun', 'file') == 2;
      end
    catch
      ok = false;
    end
  end
end

function ok = matlab_parallel ()
  % the Parallel Computing Toolbox, installed and licensed
  ok = ~isempty (ver ('parallel')) && license ('test', 'Distrib_Computing_Toolbox') == 1;
end

%!test  # the example above, across workers and in a loop: the same bits
%! for k = 1:8
%!   P(k) = struct ('A', [1 1 1], 'b', k, 'c', [1; 0; 0], 'K', struct ('q', 3));
%! end
%! [x, y, info] = conesolve_batch (P, struct (), 3);
%! [xs, ys, infos, engine] = conesolve_batch (P, struct (), 1);
%! assert (engine, 'loop');
%! assert (cellfun (@(s) s.pobj, info), (1:8) * (sqrt (2) - 1), 1e-7);
%! assert (isequal (cellfun (@(v) typecast (v, 'uint64'), x, 'UniformOutput', false), ...
%!                  cellfun (@(v) typecast (v, 'uint64'), xs, 'UniformOutput', false)));
%!error <conesolve_batch: workers must be a positive integer> conesolve_batch (struct ('A', 1, 'b', 1, 'c', 1, 'K', struct ('l', 1)), struct (), 0)
