function test_sdp_models (~, ~, solver)
  % conesolve (or the solver named, with conesolve's arguments and
  % outputs) on every model of sdp_models('small') in standard form
  % against the CVXOPT results stored in sdp_models_ref.txt
  % (make_sdp_refs.m): the status, at most iter_factor times CVXOPT's
  % iterations, and, from the returned vectors alone, the objective to
  % 1e-6 relative with a feasible x and y (every semidefinite block psd),
  % or the certificate of infeasibility (check_models).
  iter_factor = 2;
  if (nargin < 3)
    solver = 'conesolve';
  end
  here = fileparts (mfilename ('fullpath'));
  addpath (fullfile (fileparts (fileparts (here)), 'toolbox'), '-end');
  t = tally ();
  % lines "name; status; iterations; pobj; dobj; seconds"
  ref = model_refs (fullfile (here, 'sdp_models_ref.txt'), 3, 4);
  M = sdp_models ('small');
  t = tally (t, all (ismember ({M.name}, {ref.name})), ...
             'the stored results miss models of sdp_models(''small''): run make_sdp_refs');
  t = check_models (t, M, ref, solver, iter_factor, true);
  tally (t, 'test_sdp_models');
end
