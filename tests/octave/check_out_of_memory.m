function check_out_of_memory ()
  % CHECK_OUT_OF_MEMORY  A result the command can make but the host cannot
  % take: with this process's address space limited (prlimit) to what it
  % uses now and one and a half times the result, neqmat's 6000 x 6000
  % result (288 MB) fits in the embedded host, and the embedded MEX
  % gateway's copy of it into the host's array does not. The call must fail
  % with "neqmat: Out of memory." and the identifier Octave:bad-alloc,
  % assign nothing, and the next call must be right. Run with the gateways
  % on the path (NAME.mex of the embedded MEX gateway build).
  t = tally ();
  m = 6000;
  A = sparse ([1 2 3], [1 2 1], [1 2 3], m, 2);
  AAT = sparse (m, m);  % any m x m AAT will do: the call is to fail
  x = [2; 1];
  z = [3; 1];
  % Everything the call takes but its result, made once beforehand: the
  % BLAS's buffers, the module and its first blocks.
  As = A(1:3, :);
  small = neqmat (As, As * As', x, z, 2);
  wanted = full (As * (arrow_matrix (z) \ arrow_matrix (x)) * As');
  t = tally (t, max (abs (small(:) - wanted(:))) <= 1e-14, 'the small call before');
  limit = status_bytes ('VmSize') + 1.5 * m * m * 8;
  pid = getpid ();
  [status, out] = system (sprintf ('prlimit --pid %d --as=%d:', pid, round (limit)));
  t = tally (t, status == 0, ['prlimit: ' out]);
  try
    M = neqmat (A, AAT, x, z, 2);
    t = tally (t, false, 'the large call returned a result');
  catch err
    t = tally (t, strcmp (err.message, 'neqmat: Out of memory.') ...
                  && strcmp (err.identifier, 'Octave:bad-alloc'), ...
               sprintf ('message "%s", identifier "%s"', err.message, err.identifier));
  end
  system (sprintf ('prlimit --pid %d --as=unlimited:', pid));
  t = tally (t, ! exist ('M', 'var'), 'nothing assigned');
  again = neqmat (As, As * As', x, z, 2);
  t = tally (t, isequal (again, small), 'the next call');
  tally (t, 'check_out_of_memory');
end
