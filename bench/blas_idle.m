function blas_idle ()
  % BLAS_IDLE  What OpenBLAS's idle threads do in the 50 ms after a
  % threaded product of order 500: the processor time they take as they
  % are, after openblas_set_num_threads (1), and after their pool is ended
  % (blas_thread_shutdown_, as host/blas_threads.h does before neqmat's
  % threads start), each in a session of its own. Linux (/proc); needs
  % bench/neqmat_rates.mex on the path.
  %
  %   OPENBLAS_NUM_THREADS=4 taskset -c 0-3 scripts/octave.sh --eval \
  %     "addpath('build/octave-bench'); addpath('bench'); blas_idle"
  A = rand (500);
  B = A * A; %#ok<NASGU>
  if (neqmat_rates ('blas', 'count') < 0)
    fprintf ('blas_idle: the BLAS is not OpenBLAS\n');
    return;
  end
  for how = {'as they are', 'count lowered to 1', 'pool ended'}
    count = neqmat_rates ('blas', 'count');
    B = A * A; %#ok<NASGU>
    switch how{1}
      case 'count lowered to 1'
        neqmat_rates ('blas', 'set', 1);
      case 'pool ended'
        neqmat_rates ('blas', 'end');
    end
    t0 = ticks ();
    pause (0.05);
    t1 = ticks ();
    busy = 0;
    for k = 1:numel (t1.id)
      before = t0.cpu(t0.id == t1.id(k));
      if (isempty (before))
        before = 0;
      end
      if (t1.id(k) ~= t1.self)
        busy = busy + t1.cpu(k) - before;
      end
    end
    fprintf ('  %-20s %d threads beside this one, %3.0f ms of processor time in 50 ms\n', ...
             [how{1} ':'], numel (t1.id) - 1, 10 * busy);
    neqmat_rates ('blas', 'set', count);
  end
end

% The process's threads and the processor time of each (in ticks of 10 ms).
function t = ticks ()
  pid = getpid ();
  d = dir (sprintf ('/proc/%d/task', pid));
  d = d(~ismember ({d.name}, {'.', '..'}));
  t.id = cellfun (@str2double, {d.name});
  t.cpu = zeros (size (t.id));
  t.self = pid;
  for k = 1:numel (d)
    s = fileread (sprintf ('/proc/%d/task/%s/stat', pid, d(k).name));
    f = strsplit (s(find (s == ')', 1, 'last') + 2:end), ' ');
    t.cpu(k) = str2double (f{12}) + str2double (f{13});
  end
end
