function test_readme (~, ~)
  % Runs the README's Usage block as written, with the commands on the path:
  % every line runs and every value its comments state holds (run_stated),
  % and the block calls every command of the build table.
  root = fileparts (fileparts (fileparts (mfilename ('fullpath'))));
  block = usage_block (fileread (fullfile (root, 'README.md')));
  addpath (fullfile (root, 'toolbox'), '-end');
  commands = build_conekernels ('list');
  rmpath (fullfile (root, 'toolbox'));
  t = tally ();

  code = strjoin (block, "\n");
  uncalled = {};
  for c = 1:numel (commands)
    if (isempty (regexp (code, ['\<' commands(c).name '\s*\('], 'once')))
      uncalled{end+1} = commands(c).name;
    end
  end
  t = tally (t, ! isempty (block) && isempty (uncalled), ...
             ['the Usage block calls every command; it does not call: ' strjoin(uncalled, ', ')]);
  [ok, why] = run_stated (block);
  t = tally (t, ok, ['the Usage block runs as written: ' why]);
  tally (t, 'test_readme');
end

function block = usage_block (text)
  % The indented code block under "## Usage", without its indentation.
  lines = strsplit (text, "\n", 'CollapseDelimiters', false);
  at = find (strcmp (lines, '## Usage'), 1);
  block = {};
  if (isempty (at))
    return;
  end
  k = at + 1;
  while (k <= numel (lines) && isempty (strtrim (lines{k})))
    k += 1;
  end
  while (k <= numel (lines) && (strncmp (lines{k}, '    ', 4) || isempty (strtrim (lines{k}))))
    block{end+1} = lines{k}(min (5, end + 1):end);
    k += 1;
  end
end
