function test_sdplib (~, ~)
  % conesolve on the SDPLIB problems that it solves in well under ten
  % seconds each (sdplib_folder finds the files): the status, and -pobj
  % against SDPLIB's optimal value to its tolerance (sdplib_problems).
  % The others are in bench/sdp_bench.m's table.
  names = {'truss1', 'truss3', 'truss4', 'truss2', 'truss5', 'truss8', 'control1', ...
           'theta1', 'theta2', 'theta3', 'qap5', 'mcp100', 'mcp124-1', 'mcp124-2', ...
           'mcp124-3', 'mcp124-4', 'mcp250-1', 'mcp250-2', 'mcp500-1', 'arch0', ...
           'infd1', 'infd2', 'infp1', 'infp2', ...
           'gpp100', 'gpp124-1', 'gpp124-2', 'qap7', 'hinf1', 'hinf2', 'hinf3', 'hinf4', 'truss6', ...
           'truss7'};
  addpath (fullfile (fileparts (fileparts (fileparts (mfilename ('fullpath')))), 'toolbox'), '-end');
  [folder, looked] = sdplib_folder ();
  if (isempty (folder))
    % the data is not part of the tree (it is GPL): said, not failed
    fprintf ('test_sdplib: skipped: %s.\n', looked);
    return;
  end
  P = sdplib_problems ();
  t = tally ();
  for name = names
    p = P(strcmp ({P.name}, name{1}));
    [A, b, c, K] = read_sdpa (fullfile (folder, [p.name '.dat-s.gz']));
    [~, ~, info] = conesolve (A, b, c, K, struct ('verbose', false));
    what = sprintf ('%s: status %s (SDPLIB: %s), -pobj %.10g (SDPLIB %.10g, tol %.1e), %d iterations, %.2f s', ...
                    p.name, info.status, p.status, -info.pobj, p.value, p.tol, info.iter, info.time);
    ok = strcmp (info.status, p.status);
    if (strcmp (p.status, 'solved'))
      ok = ok && abs (-info.pobj - p.value) <= p.tol * abs (p.value);
    end
    t = tally (t, ok, what);
  end
  tally (t, 'test_sdplib');
end
