function test_readme (~, ~)
  % Runs the code the README and doc/commands.md show, as written, with the
  % commands on the path: every line runs and every value its comments
  % state holds (run_stated). The README's first solves are three blocks,
  % each run in a workspace of its own; the Usage block of doc/commands.md
  % must call every command of the build table.
  root = fileparts (fileparts (fileparts (mfilename ('fullpath'))));
  addpath (fullfile (root, 'toolbox'), '-end');
  commands = build_conekernels ('list');
  rmpath (fullfile (root, 'toolbox'));
  t = tally ();

  blocks = code_blocks (fileread (fullfile (root, 'README.md')), '## A first solve');
  t = tally (t, numel (blocks) == 3, sprintf ('the README has %d first solves, not 3', numel (blocks)));
  for k = 1:numel (blocks)
    [ok, why] = run_stated (blocks{k});
    t = tally (t, ok, sprintf ('the README''s first solve %d runs as written: %s', k, why));
  end

  usage = code_blocks (fileread (fullfile (root, 'doc', 'commands.md')), '## Usage');
  block = [usage{:}];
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

function blocks = code_blocks (text, heading)
  % The indented code blocks of the section under heading (up to the next
  % heading of its level), without their indentation; blank lines inside
  % a block end it only where no indented line follows.
  lines = strsplit (text, "\n", 'CollapseDelimiters', false);
  at = find (strcmp (lines, heading), 1);
  blocks = {};
  if (isempty (at))
    return;
  end
  level = regexp (heading, '^#+ ', 'match', 'once');
  k = at + 1;
  block = {};
  while (k <= numel (lines) && ! strncmp (lines{k}, level, numel (level)))
    if (strncmp (lines{k}, '    ', 4))
      block{end+1} = lines{k}(5:end);
    elseif (! isempty (block) && ! (isempty (strtrim (lines{k})) && k < numel (lines)
                                     && strncmp (lines{k + 1}, '    ', 4)))
      blocks{end+1} = block;
      block = {};
    end
    k += 1;
  end
  if (! isempty (block))
    blocks{end+1} = block;
  end
end
