function varargout = build_conekernels (varargin)
% BUILD_CONEKERNELS  Build the conekernels MEX commands in Octave or MATLAB.
%
%   build_conekernels                     build into the folder of this script
%   build_conekernels ('outdir', D)       build into folder D (made if missing)
%   build_conekernels (..., 'verbose')    show the compiler's commands
%   build_conekernels (..., 'rebuild')    build also what is up to date
%   [C, F] = build_conekernels ('list')   build nothing: C is the command
%       table (fields name, sources, headers, smoke), F the compiler flags
%
%   In GNU Octave each command is built with mkoctfile --mex into NAME.mex;
%   in MATLAB with mex (-R2017b real arrays) into NAME.<mexext> (the MATLAB
%   path follows MATLAB's documentation and is not tested here). The help
%   file NAME.m of this folder is copied beside each command. A command is
%   rebuilt when a source, a header or this script is newer than it. At the
%   end every command runs one tiny call whose result is checked. A missing
%   source, a compiler failure or a failed check raises an error.
%
%   To add a command: add a row to command_sources below (its name, its C++
%   sources relative to the project root and a one-line expression that is
%   true when the built command works), write its help file NAME.m in this
%   folder and list it in Contents.m. The headers in host/ and in the folders
%   of its sources count as its dependencies; nothing else needs an edit.

  here = fileparts (mfilename ('fullpath'));
  root = fileparts (here);
  commands = command_sources (root);
  cxxflags = '-std=c++17 -ffp-contract=off -O2';
  outdir = here;
  verbose = false;
  rebuild = false;
  k = 1;
  while (k <= numel (varargin))
    switch (varargin{k})
      case 'list'
        varargout = {commands, cxxflags};
        return;
      case 'outdir'
        if (k == numel (varargin))
          error ('build_conekernels: ''outdir'' needs a folder.');
        end
        outdir = varargin{k+1};
        k = k + 1;
      case 'verbose'
        verbose = true;
      case 'rebuild'
        rebuild = true;
      otherwise
        error ('build_conekernels: unknown option ''%s''.', num2str (varargin{k}));
    end
    k = k + 1;
  end

  % Every command of the table belongs to the tree: a missing source is an error.
  for c = 1:numel (commands)
    for s = 1:numel (commands(c).sources)
      if (exist (commands(c).sources{s}, 'file') ~= 2)
        error ('build_conekernels: source %s of %s is missing.', ...
               commands(c).sources{s}, commands(c).name);
      end
    end
  end

  is_octave = exist ('OCTAVE_VERSION', 'builtin') == 5;
  if (is_octave)
    try
      [~, status] = mkoctfile ('--version');
    catch
      status = 1;
    end
    if (status ~= 0)
      error (['build_conekernels: mkoctfile, the compiler front end of Octave, ' ...
              'was not found; install the Debian package liboctave-dev.']);
    end
    ext = 'mex';
  else
    if (exist ('mex', 'file') == 0)
      error ('build_conekernels: MATLAB''s mex command was not found.');
    end
    ext = mexext ();
  end

  if (exist (outdir, 'dir') ~= 7)
    mkdir (outdir);
  end
  if (isempty (regexp (outdir, '^([/\\]|[A-Za-z]:)', 'once')))
    outdir = fullfile (pwd (), outdir);
  end

  for c = 1:numel (commands)
    name = commands(c).name;
    sources = commands(c).sources;
    target = fullfile (outdir, [name '.' ext]);
    if (rebuild || ~up_to_date (target, [sources, commands(c).headers, ...
                                         {[mfilename('fullpath') '.m']}]))
      clear (name);  % a loaded MEX file would keep its old code
      if (is_octave)
        build_octave (name, sources, target, root, [cxxflags ' -Wall -Wextra -Werror'], verbose);
      else
        build_matlab (name, sources, outdir, root, cxxflags, verbose);
      end
    end
    % help NAME reads NAME.m only from the folder that holds NAME's MEX file.
    helpfile = fullfile (here, [name '.m']);
    if (exist (helpfile, 'file') ~= 2)
      warning ('build_conekernels: %s has no help file %s.', name, helpfile);
    else
      copy_beside (helpfile, outdir);
    end
  end
  copy_beside (fullfile (here, 'Contents.m'), outdir);
  rehash ();
  smoke_test (commands, outdir, ext);
end

function commands = command_sources (root)
  % name, sources (relative to the project root), a true expression when it works
  table = {
    'jprod',    {'jordan/jprod/jprod.cpp', 'jordan/jordan_gateway.cpp'}, ...
                'isequal (jprod ([3; 1; 2], [1; 2; 3], 3), [11; 7; 11])';
    'jquot',    {'jordan/jquot/jquot.cpp', 'jordan/jordan_gateway.cpp'}, ...
                'isequal (jquot ([2; 1; 1], [4; 3; 3], 3), [1; 1; 1])';
    'neqmat',   {'normal/neqmat.cpp', 'normal/neqmat_accumulate.cpp'}, ...
                'isequal (neqmat (eye (2), eye (2), [2; 1], [1; 0], 2), [2 1; 1 2])';
    'hquot',    {'quotient/hquot.cpp'}, ...
                'isequal (hquot (sparse ([4 0; 0 9]), sparse ([2 0; 0 3]), [1 1]), sparse ([2 0; 0 3]))';
    'congquot', {'congruence/congquot.cpp'}, ...
                'isequal (congquot (sparse ([6 0; 0 8]), speye (2), sparse ([2 0; 0 4]), [1 1]), sparse ([3 0; 0 2]))';
  };
  commands = struct ('name', table(:, 1), 'sources', table(:, 2), ...
                     'headers', {{}}, 'smoke', table(:, 3));
  for c = 1:numel (commands)
    folders = unique ([{'host'}, cellfun(@fileparts, commands(c).sources, ...
                                         'UniformOutput', false)]);
    headers = {};
    for f = 1:numel (folders)
      found = dir (fullfile (root, folders{f}, '*.h'));
      headers = [headers, cellfun(@(h) fullfile (root, folders{f}, h), {found.name}, ...
                                  'UniformOutput', false)]; %#ok<AGROW>
    end
    commands(c).sources = cellfun (@(s) fullfile (root, s), commands(c).sources, ...
                                   'UniformOutput', false);
    commands(c).headers = headers;
  end
end

function build_octave (name, sources, target, root, flags, verbose)
  old = getenv ('CXXFLAGS');
  setenv ('CXXFLAGS', flags);
  args = [{'--mex', '-DCONEKERNELS_REAL_HOST', ['-I' root], '-o', target}, sources];
  if (verbose)
    args = [{'-v'}, args];
  end
  try
    [out, status] = mkoctfile (args{:});
  catch err
    out = err.message;
    status = 1;
  end
  setenv ('CXXFLAGS', old);
  if (~isempty (out))
    fprintf ('%s\n', out);
  end
  if (status ~= 0)
    error ('build_conekernels: building %s failed.', name);
  end
end

function build_matlab (name, sources, outdir, root, flags, verbose)
  args = {'-R2017b', '-DCONEKERNELS_REAL_HOST', ['-I' root], ...
          ['CXXFLAGS=$CXXFLAGS ' flags], '-outdir', outdir, '-output', name};
  if (verbose)
    args = [{'-v'}, args];
  end
  try
    mex (args{:}, sources{:});
  catch err
    error ('build_conekernels: building %s failed: %s', name, err.message);
  end
end

function smoke_test (commands, outdir, ext)
  saved = path ();
  addpath (outdir);
  restore = onCleanup (@() path (saved));
  for c = 1:numel (commands)
    name = commands(c).name;
    found = which (name);
    if (~same_file (found, fullfile (outdir, [name '.' ext])))
      error (['build_conekernels: %s runs %s, not the command just built in %s; ' ...
              'that file comes first on the path (the current folder does).'], ...
             name, found, outdir);
    end
    try
      ok = isequal (evaluate (commands(c).smoke), true);
      why = 'wrong result';
    catch err
      ok = false;
      why = err.message;
    end
    if (~ok)
      error ('build_conekernels: smoke test %s failed: %s.', commands(c).smoke, why);
    end
    fprintf ('smoke test ok: %s\n', commands(c).smoke);
  end
end

function result = evaluate (expression)
  result = eval (expression);
end

function copy_beside (file, folder)
  [~, name, ext] = fileparts (file);
  if (~same_file (file, fullfile (folder, [name ext])))
    copyfile (file, folder);
  end
end

function same = same_file (a, b)
  da = dir (a);
  db = dir (b);
  same = numel (da) == 1 && numel (db) == 1 && strcmp (da.name, db.name) ...
         && da.bytes == db.bytes && da.datenum == db.datenum;
end

function ok = up_to_date (target, dependencies)
  ok = false;
  t = dir (target);
  if (isempty (t))
    return;
  end
  for k = 1:numel (dependencies)
    s = dir (dependencies{k});
    if (isempty (s) || s.datenum > t.datenum)
      return;
    end
  end
  ok = true;
end
