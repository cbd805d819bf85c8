function check_solver_out_of_memory ()
  % CHECK_SOLVER_OUT_OF_MEMORY  A solve whose dense working copy (20000 x
  % 20000, 3.2 GB) cannot be had in an address space limited (prlimit) to
  % what the process uses now and 400 MB more: conesolve and socpsolve
  % must fail with "NAME: Out of memory." and the host's identifier
  % Octave:bad-alloc, whichever build is on the path, and the next solve
  % must be right.
  t = tally ();
  m = 20000;
  A = speye (m);
  e = ones (m, 1);
  quiet = struct ('verbose', false, 'path', 'dense');
  [x, y, info] = conesolve ([0 1 1], 2, [1; 0; 0], struct ('q', 3), quiet);
  limit = status_bytes ('VmSize') + 4e8;
  pid = getpid ();
  [status, out] = system (sprintf ('prlimit --pid %d --as=%d:', pid, round (limit)));
  t = tally (t, status == 0, ['prlimit: ' out]);
  for name = {'conesolve', 'socpsolve'}
    try
      feval (name{1}, A, e, e, struct ('l', m), quiet);
      t = tally (t, false, [name{1} ': the solve returned']);
    catch err
      want = [name{1} ': Out of memory.'];
      t = tally (t, strcmp (err.message, want) && strcmp (err.identifier, 'Octave:bad-alloc'), ...
                 sprintf ('%s: message "%s", identifier "%s"', name{1}, err.message, err.identifier));
    end
  end
  system (sprintf ('prlimit --pid %d --as=unlimited:', pid));
  [x, y, info] = conesolve ([0 1 1], 2, [1; 0; 0], struct ('q', 3), quiet);
  t = tally (t, strcmp (info.status, 'solved') && norm (x - [sqrt(2); 1; 1]) <= 1e-7, 'the next solve');
  tally (t, 'check_solver_out_of_memory');
end
