function test_socp_models (~, ~)
  % socpsolve on every model of socp_models in standard form against the
  % CVXOPT results stored in socp_models_ref.txt (make_model_refs.m): the
  % status, at most twice CVXOPT's iterations, and the objective and a
  % feasible x, or the certificate of infeasibility, from the returned
  % vectors alone (check_models), on the path the rule picks and on the
  % sparse one.
  here = fileparts (mfilename ('fullpath'));
  addpath (fullfile (fileparts (fileparts (here)), 'toolbox'), '-end');
  t = tally ();
  % lines "name; status; pobj; dobj; iterations"
  ref = model_refs (fullfile (here, 'socp_models_ref.txt'), 5, 3);
  M = socp_models ('all');
  t = tally (t, isequal (sort ({M.name}), sort ({ref.name})), ...
             'the stored results are not those of socp_models(''all''): run make_model_refs');
  t = check_models (t, M, ref, 'socpsolve', 2, false);
  % and every model on the sparse KKT path, whatever the rule picks
  sparse_path = @(A, b, c, K, o) socpsolve (A, b, c, K, setfield (o, 'path', 'sparse'));
  t = check_models (t, M, ref, sparse_path, 2, false);
  tally (t, "test_socp_models");
end
