function [ok, why] = run_stated (lines)
  % Runs lines of code one after another in one workspace, each without its
  % trailing comment. A comment "% VAR = VALUE" on a line that assigns VAR
  % states the value VAR has right after that line: checked up to rounding,
  % and VAR must be sparse where VALUE is. Returns whether every line ran and
  % every stated value held, and otherwise why not.
  steps = cell (0, 3);
  for k = 1:numel (lines)
    code = regexp (lines{k}, '^[^%]*', 'match', 'once');
    stated = regexp (lines{k}, '^\s*(\w+)\s*=[^%]*%\s*(\w+)\s*=\s*(.+)$', 'tokens', 'once');
    if (! isempty (stated) && strcmp (stated{1}, stated{2}))
      steps(end+1, :) = {code, stated{1}, stated{3}};
    else
      steps(end+1, :) = {code, '', ''};
    end
  end
  [ok, why] = run_in_own_workspace (steps);
end

function [stated__ok, stated__why] = run_in_own_workspace (stated__steps)
  % Local names carry a prefix that no example uses.
  stated__ok = false;
  for stated__k = 1:rows (stated__steps)
    stated__line = stated__steps{stated__k, 1};
    try
      evalc (stated__line);
    catch err
      stated__why = sprintf ('%s\nraised: %s', stated__line, err.message);
      return;
    end
    if (! isempty (stated__steps{stated__k, 2}))
      stated__got = eval (stated__steps{stated__k, 2});
      stated__want = eval (stated__steps{stated__k, 3});
      stated__tol = 1e-12 * max (1, max (abs (stated__want(:))));
      if (! isequal (size (stated__got), size (stated__want))
          || (issparse (stated__want) && ! issparse (stated__got))
          || any (abs (full (stated__got(:)) - full (stated__want(:))) > stated__tol))
        stated__why = sprintf ('%s\n%s is %s, not %s', stated__line, ...
                               stated__steps{stated__k, 2}, mat2str (full (stated__got), 6), ...
                               stated__steps{stated__k, 3});
        return;
      end
    end
  end
  stated__ok = true;
  stated__why = '';
end
