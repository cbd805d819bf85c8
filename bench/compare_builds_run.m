function compare_builds_run (group, file)
  % One round of compare_builds in the build on the path: each model's
  % median of three solves into file.
  M = {};
  if (any (strcmp (group, {'socp', 'both'})))
    M = [M, num2cell(socp_models ('all'))];
  end
  if (any (strcmp (group, {'sdp', 'both'})))
    M = [M, num2cell(sdp_models ('all'))];
  elseif (strcmp (group, 'sdp small'))
    M = [M, num2cell(sdp_models ('small'))];
  end
  quiet = struct ('verbose', false);
  names = cell (1, numel (M));
  status = names;
  t = zeros (numel (M), 1);
  iter = t;
  for i = 1:numel (M)
    [A, b, c, K] = socp_standard_form (M{i});
    s = zeros (1, 3);
    for k = 1:3
      t0 = tic;
      [~, ~, info] = conesolve (A, b, c, K, quiet);
      s(k) = toc (t0);
    end
    names{i} = M{i}.name;
    status{i} = info.status;
    iter(i) = info.iter;
    t(i) = median (s);
  end
  save (file, 'names', 'status', 't', 'iter', '-mat');
end
