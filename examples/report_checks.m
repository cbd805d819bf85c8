function report_checks (demo, names, errs, ok)
% REPORT_CHECKS  The demos' last lines: PASS or FAIL for each check, with
% its error where it has one (NaN: none), then an error naming the demo
% when a check failed.
  tag = {'FAIL', 'PASS'};
  fprintf('\n');
  for i = 1:numel(names)
    if isnan(errs(i))
      fprintf('%s  %s\n', tag{ok(i) + 1}, names{i});
    else
      fprintf('%s  %s (error %.2e)\n', tag{ok(i) + 1}, names{i}, errs(i));
    end
  end
  if ~all(ok)
    error('%s: %d check(s) failed', demo, sum(~ok));
  end
end
