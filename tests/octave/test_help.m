function test_help (~, flavour)
  % Checks `help NAME` for every command of the build table, as built into
  % the folder on the path: it shows the whole text of toolbox/help/NAME.m, that
  % text has its H1 line, call form and example, names the error the command
  % raises for a wrong number of inputs, and its example runs and gives the
  % results its comments state, and its %! test blocks pass. Also checks
  % that the Contents.m built beside the commands lists every command, and
  % that toolbox/ put on the path before or after the commands' folder
  % leaves every command the built one. Beside that Contents.m: conekernels.m,
  % whose help is the overview and whose test block passes, and each m-code
  % function of toolbox/functions.list with the text of its toolbox file (a
  % stale copy fails).
  toolbox = fullfile (fileparts (fileparts (fileparts (mfilename ('fullpath')))), 'toolbox');
  commands = command_table (toolbox);
  contents = fileread (file_in_loadpath ('Contents.m'));
  t = tally ();
  for c = 1:numel (commands)
    name = commands(c).name;
    source = help_lines (fileread (fullfile (toolbox, 'help', [name '.m'])));
    shown = strsplit (help_output (name), "\n", 'CollapseDelimiters', false);
    [~, ~, ext] = fileparts (which (name));
    message = input_count_message (name, flavour);
    [example_ok, example_why] = run_example (source);
    [test_passes, test_count] = test (fullfile (toolbox, 'help', [name '.m']), 'quiet');
    shadowed = shadowed_by_toolbox (name, toolbox);
    checks = {'is built as the flavour asks, on the path', ...
                strcmp(ext, built_extension(flavour)), which(name);
              'help shows the whole text of its help file', ...
                contains_run(shown, source), strjoin(shown, "\n");
              'help shows none of its %! test blocks', ...
                ! any(strncmp(strtrim(shown), '!', 1)), strjoin(shown, "\n");
              'help text has an H1 line, a call form and an example', ...
                has_structure(source, name), strjoin(source, "\n");
              'help text names the input-count error', ...
                any(strcmp(strtrim(source), message)), message;
              'Contents.m lists it', ...
                ! isempty(regexp(contents, ['\n%\s+' name '\s+-'], 'once')), contents;
              'its example runs and gives the stated results', example_ok, example_why;
              'its %! test blocks pass', test_count > 0 && test_passes == test_count, ...
                sprintf('%d of %d passed (test %s)', test_passes, test_count, name);
              'toolbox/ on the path in either order leaves it the built command', ...
                isempty(shadowed), shadowed};
    for k = 1:rows (checks)
      t = tally (t, checks{k, 2}, sprintf ("%s: %s\n%s", name, checks{k, 1}, checks{k, 3}));
    end
  end
  folder = fileparts (file_in_loadpath ('Contents.m'));
  overview = help_lines (contents);
  shown = strsplit (help_output ('conekernels'), "\n", 'CollapseDelimiters', false);
  [test_passes, test_count] = test (fullfile (folder, 'conekernels.m'), 'quiet');
  checks = {'help conekernels shows the whole overview of Contents.m', ...
              contains_run(shown, overview), strjoin(shown, "\n");
            'conekernels.m beside Contents.m passes its test block', ...
              test_count > 0 && test_passes == test_count, ...
              sprintf('%d of %d passed in %s', test_passes, test_count, folder)};
  % the m-code functions: beside Contents.m, as in toolbox/, named in it
  lines = strtrim (strsplit (fileread (fullfile (toolbox, 'functions.list')), "\n"));
  for fn = lines(! cellfun (@isempty, regexp (lines, '^[a-z]', 'once')))
    found = which (fn{1});
    source = fullfile (toolbox, [fn{1} '.m']);
    checks(end+1, :) = {[fn{1} ' on the path is the copy beside Contents.m'], ...
                        strcmp(fileparts(found), folder), found};
    checks(end+1, :) = {['that copy has the text of toolbox/' fn{1} '.m (rebuild if not)'], ...
                        exist(found, 'file') == 2 && strcmp(fileread(found), fileread(source)), found};
    checks(end+1, :) = {['Contents.m names ' fn{1}], ...
                        ! isempty(regexp(contents, ['\n%\s+' fn{1} '\s+-'], 'once')), contents};
  end
  for k = 1:rows (checks)
    t = tally (t, checks{k, 2}, sprintf ("%s\n%s", checks{k, 1}, checks{k, 3}));
  end
  tally (t, 'test_help');
end

function commands = command_table (toolbox)
  % The build script's table; toolbox/ is on the path only for that call.
  onpath = any (strcmp (strsplit (path (), pathsep ()), toolbox));
  if (! onpath)
    addpath (toolbox, '-end');
  end
  commands = build_conekernels ('list');
  if (! onpath)
    rmpath (toolbox);
  end
end

function why = shadowed_by_toolbox (name, toolbox)
  % Empty when, with toolbox/ added in front of the path and then at its
  % end, name is still the built command; else what it became.
  why = '';
  built = which (name);
  if (any (strcmp (strsplit (path (), pathsep ()), toolbox)))
    return;
  end
  for where = {'-begin', '-end'}
    addpath (toolbox, where{1});
    found = which (name);
    rmpath (toolbox);
    if (! strcmp (found, built))
      why = sprintf ('addpath(toolbox, ''%s''): %s is %s, not %s', where{1}, name, found, built);
      return;
    end
  end
end

function text = help_output (name)
  try
    text = evalc (['help ' name]);
  catch err
    text = err.message;
  end
end

function lines = help_lines (text)
  % The first comment block of a help file, each line without its '%'.
  lines = {};
  for line = strsplit (text, "\n", 'CollapseDelimiters', false)
    l = line{1};
    if (isempty (l) || l(1) != '%')
      break;
    end
    lines{end+1} = deblank (l(2:end));
  end
end

function ok = contains_run (shown, expected)
  % Whether the lines of expected appear one after another in shown.
  shown = cellfun (@deblank, shown, 'UniformOutput', false);
  ok = false;
  for start = find (strcmp (shown, expected{1}))
    if (start + numel (expected) - 1 <= numel (shown)
        && isequal (shown(start:start + numel (expected) - 1), expected))
      ok = true;
      return;
    end
  end
end

function ok = has_structure (lines, name)
  ok = numel (lines) > 2 ...
       && ! isempty (regexp (lines{1}, ['^ ' upper(name) '  \S'], 'once')) ...
       && any (! cellfun (@isempty, regexp (lines, ['^\s+(\w+|\[[\w, ]+\]) = ' name '\(.+\)$'], 'once'))) ...
       && any (! cellfun (@isempty, regexp (lines, '^\s+Example', 'once')));
end

function ext = built_extension (flavour)
  if (strcmp (flavour, 'octave'))
    ext = '.oct';
  else
    ext = ['.' mexext()];
  end
end

function text = input_count_message (name, flavour)
  % What the command says when called without arguments, less the
  % "name: " prefix Octave puts before a plain MEX file's message.
  try
    feval (name);
    text = '(no error)';
  catch err
    text = err.message;
    if (strcmp (flavour, 'octave-mex'))
      text = regexprep (text, ['^' name ': '], '');
    end
  end
end

function [ok, why] = run_example (lines)
  % Runs the lines after "Example" up to the next blank line, checking the
  % values their comments state (run_stated).
  first = find (! cellfun (@isempty, regexp (lines, '^\s+Example', 'once')), 1);
  last = find (cellfun (@isempty, strtrim (lines(first+1:end))), 1) + first - 1;
  if (isempty (first) || isempty (last))
    ok = false; why = 'no example'; return;
  end
  [ok, why] = run_stated (lines(first+1:last));
end
