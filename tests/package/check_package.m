function check_package (tarball, prefix)
  % Installs tarball with pkg under prefix, loads it and checks that every
  % command of the build table runs from the installed package and passes
  % its smoke test, that Contents.m is installed and `help conekernels`
  % shows its overview, that help works for
  % every command (test_help, run against the installed package), that
  % socpsolve is installed, shows its help and solves a small problem, that
  % `pkg test conekernels` runs and passes the test blocks of the help
  % files, socpsolve, Contents.m and conekernels.m and finds no file
  % without tests, that `news conekernels` works and the description reads well.
  % Prints "N passed, N failed" and raises an error when a check fails.
  root = fileparts (fileparts (fileparts (mfilename ('fullpath'))));
  toolbox = fullfile (root, 'toolbox');
  addpath (toolbox, '-end');
  commands = build_conekernels ('list');
  rmpath (toolbox);

  mkdir (prefix);
  pkg ('prefix', fullfile (prefix, 'share'), fullfile (prefix, 'arch'));
  pkg ('local_list', fullfile (prefix, 'local_packages'));
  pkg ('global_list', fullfile (prefix, 'global_packages'));
  passed = 0; failed = 0;
  try
    pkg ('install', '-local', tarball);
    pkg ('load', 'conekernels');
    installed = pkg ('list', 'conekernels');
    [passed, failed] = tally (passed, failed, 'pkg install and pkg load', true, '');
  catch err
    [passed, failed] = tally (passed, failed, 'pkg install and pkg load', false, err.message);
    report (passed, failed);
    return;
  end

  [passed, failed] = tally (passed, failed, 'Contents.m installed', ...
                            exist (fullfile (installed{1}.dir, 'Contents.m'), 'file') == 2, ...
                            installed{1}.dir);
  try
    overview = regexp (fileread (fullfile (installed{1}.dir, 'Contents.m')), '^(%[^\n]*\n)+', 'match', 'once');
    overview = regexprep (overview, '^%', '', 'lineanchors');
    shown = evalc ('help conekernels');
  catch err
    overview = '';
    shown = err.message;
  end
  [passed, failed] = tally (passed, failed, 'help conekernels shows the overview of Contents.m', ...
                            numel (overview) > 100 && ! isempty (strfind (shown, overview)), shown);
  for c = 1:numel (commands)
    name = commands(c).name;
    found = which (name);
    [~, ~, ext] = fileparts (found);
    [passed, failed] = tally (passed, failed, [name ' runs from the package'], ...
                              strncmp (found, prefix, numel (prefix)) && strcmp (ext, '.oct'), found);
    try
      ok = isequal (eval (commands(c).smoke), true);
      why = commands(c).smoke;
    catch err
      ok = false;
      why = err.message;
    end
    [passed, failed] = tally (passed, failed, [name ' smoke test'], ok, why);
  end

  % The solver: from the package, its help shown, one solve.
  found = which ('socpsolve');
  [passed, failed] = tally (passed, failed, 'socpsolve runs from the package', ...
                            strncmp (found, prefix, numel (prefix)), found);
  try
    shown = evalc ('help socpsolve');
  catch err
    shown = err.message;
  end
  [passed, failed] = tally (passed, failed, 'help socpsolve shows its text', ...
                            ! isempty (strfind (shown, 'SOCPSOLVE  Solve a cone program')) ...
                            && ! isempty (strfind (shown, 'Example:')), shown);
  try
    [x, ~, info] = socpsolve ([0 1 1], 2, [1; 0; 0], struct ('q', 3), struct ('verbose', false));
    ok = strcmp (info.status, 'solved') && norm (x - [sqrt(2); 1; 1]) < 1e-6;
    why = info.status;
  catch err
    ok = false;
    why = err.message;
  end
  [passed, failed] = tally (passed, failed, 'socpsolve solves from the package', ok, why);

  addpath (fullfile (root, 'tests', 'octave'), '-end');
  try
    test_help ([], 'octave');
    [passed, failed] = tally (passed, failed, 'help of the installed commands', true, '');
  catch err
    [passed, failed] = tally (passed, failed, 'help of the installed commands', false, err.message);
  end

  % pkg test runs every %! block of the installed help files and of the
  % m-code functions; it writes fntests.log into the current folder.
  lines = strtrim (strsplit (fileread (fullfile (toolbox, 'functions.list')), "\n"));
  functions = lines(! cellfun (@isempty, regexp (lines, '^[a-z]', 'once')));
  files = [cellfun(@(name) fullfile (toolbox, 'help', [name '.m']), {commands.name}, ...
                   'UniformOutput', false), ...
           cellfun(@(name) fullfile (toolbox, [name '.m']), functions, 'UniformOutput', false), ...
           {fullfile(installed{1}.dir, 'Contents.m'), fullfile(installed{1}.dir, 'conekernels.m')}];
  blocks = 0;
  for f = 1:numel (files)
    blocks += numel (regexp (fileread (files{f}), '^%!(test|error|assert|fail|warning)', 'lineanchors'));
  end
  here = pwd ();
  cd (prefix);
  out = evalc ('pkg test conekernels');
  cd (here);
  pass = regexp (out, 'PASS\s+(\d+)', 'tokens', 'once');
  fail = regexp (out, 'FAIL\s+(\d+)', 'tokens', 'once');
  [passed, failed] = tally (passed, failed, sprintf ('pkg test passes the %d blocks of the help files, the m-code functions and the overview', blocks), ...
                            blocks > 0 && ! isempty (pass) && str2double (pass{1}) == blocks ...
                            && ! isempty (fail) && str2double (fail{1}) == 0, out);
  [passed, failed] = tally (passed, failed, 'pkg test finds no file without tests', ...
                            ! isempty (regexp (out, '\<0 \(of \d+\) \.m files have no tests', 'once')), out);
  printf ('pkg test conekernels: %s passed, %s failed\n', char (pass), char (fail));

  out = evalc ('news conekernels');
  [passed, failed] = tally (passed, failed, 'news shows NEWS of this version', ...
                            ! isempty (strfind (out, ['conekernels ' installed{1}.version ' '])), out);
  [passed, failed] = tally (passed, failed, 'description has single spaces', ...
                            isempty (strfind (installed{1}.description, '  ')), installed{1}.description);
  report (passed, failed);
end

function [passed, failed] = tally (passed, failed, what, ok, detail)
  if (ok)
    passed += 1;
  else
    failed += 1;
    printf ("FAIL package: %s\n%s\n", what, detail);
  end
end

function report (passed, failed)
  printf ("%d passed, %d failed\n", passed, failed);
  if (failed > 0)
    error ('check_package: %d checks failed', failed);
  end
end
