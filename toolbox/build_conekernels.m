function varargout = build_conekernels (varargin)
% BUILD_CONEKERNELS  Build the conekernels commands in Octave or MATLAB.
%
%   build_conekernels                     build into the folder of this script
%   build_conekernels ('outdir', D)       build into folder D (made if missing)
%   build_conekernels (..., 'mex')        plain MEX files instead (see below)
%   build_conekernels (..., 'gateway')    (Octave) the MATLAB form, to test it
%   build_conekernels (..., 'verbose')    show the platform, the compiler,
%       the BLAS and the threads chosen, and the compiler's commands
%   build_conekernels (..., 'rebuild')    build also what is up to date
%   [C, F, H, W] = build_conekernels ('list')   build nothing: C is the
%       command table (fields name, sources, headers, smoke), F the compiler
%       flags, H the substitute host's sources that an embedded build adds,
%       W the warning flags (F and W from compiler.flags)
%   build_conekernels ('helptext', H, F)  write the help text of help file
%       H into file F as the string literal an oct-file is compiled with
%   build_conekernels ('contents', F)     write Contents.m into file F: the
%       one of this folder, with a line for every listed command it does
%       not name yet (the H1 line of the command's help file), and beside
%       F conekernels.m, whose help is the same text (help conekernels)
%
%   By default each command runs its plug-in in the substitute host
%   embedded in the command's own module, which makes its products itself
%   with the host's BLAS: in GNU Octave an oct-file NAME.oct built with
%   mkoctfile, in MATLAB a MEX gateway NAME.<mexext> built with mex
%   (-R2017b, MATLAB's separate complex API) and a compiler that takes
%   the C++17 switch (GCC 7, Clang 5, Visual Studio 2017 15.3 or later).
%   With 'mex' the plug-in is built against the host's MEX interface
%   instead (NAME.mex in Octave) and asks the host for every product: the
%   plug-ins' faithful form, much slower in Octave. The MATLAB path follows MATLAB's documentation and is not
%   tested here (it needs MATLAB R2018a or later, the first to take
%   -R2017b). The help file help/NAME.m of this folder is copied beside
%   each MEX file (help NAME reads it only there); an oct-file has it
%   compiled in. help/ is never put on the path: a NAME.m there would
%   shadow the command. Contents.m, conekernels.m and the m-code functions
%   of functions.list (the solver and its helpers) go beside the commands
%   too, so that their folder alone on the path gives the commands, their
%   help, the overview and the solver. A command is rebuilt
%   when a source, a header or this script is newer than it. At the end
%   every command runs one tiny call whose result is checked. A missing
%   source, a compiler failure or a failed check raises an error.
%
%   Per platform the script chooses the BLAS of the embedded builds, its
%   symbol names and integer width (Octave's BLAS from mkoctfile, dgemm_ etc,
%   64-bit integers only when Octave's Fortran integers are; MATLAB's
%   libmwblas, 64-bit integers, dgemm_ etc on Linux and macOS, dgemm etc on
%   Windows: subhost/blas.h), the LAPACK and BLAS coneipm's factorizations
%   call in every build (Octave's LAPACK_LIBS and BLAS_LIBS; MATLAB's
%   libmwlapack and libmwblas, 64-bit integers), neqmat's threads (POSIX threads on Linux and
%   macOS, the C runtime's on Windows) and how a module exports only what
%   the host loads (a version script with GNU ld on Linux; hidden symbols
%   on macOS; dllexport on Windows). It stops with an error where a
%   combination is known not to work: MATLAB before R2018a, a compiler
%   without C++17.
%
%   The commands are listed in commands.list beside this script (name,
%   plug-in sources, smoke call); the headers in host/, subhost/,
%   portable/, frontends/ and in the folders of a command's sources count
%   as its dependencies.

  here = fileparts (mfilename ('fullpath'));
  root = fileparts (here);
  commands = command_sources (root, here);
  flags = compiler_flags (here);
  cxxflags = [flags.standard ' ' flags.exact ' ' flags.optimize];
  outdir = here;
  verbose = false;
  rebuild = false;
  flavour = 'embedded';
  k = 1;
  while (k <= numel (varargin))
    switch (varargin{k})
      case 'list'
        varargout = {commands, cxxflags, host_sources(root), flags.warnings};
        return;
      case 'helptext'
        write_help_literal (varargin{k+1}, varargin{k+2});
        return;
      case 'contents'
        write_contents (here, commands, varargin{k+1});
        return;
      case 'outdir'
        if (k == numel (varargin))
          error ('build_conekernels: ''outdir'' needs a folder.');
        end
        outdir = varargin{k+1};
        k = k + 1;
      case {'mex', 'gateway'}
        flavour = varargin{k};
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
    if (strcmp (flavour, 'embedded'))
      ext = 'oct';
    else
      ext = 'mex';
    end
  else
    if (exist ('mex', 'file') == 0)
      error ('build_conekernels: MATLAB''s mex command was not found.');
    end
    if (strcmp (flavour, 'embedded'))
      flavour = 'gateway';
    end
    ext = mexext ();
  end
  target = build_platform (is_octave, flavour);
  if (verbose)
    fprintf ('%s\n', target.description{:});
  end

  if (exist (outdir, 'dir') ~= 7)
    mkdir (outdir);
  end
  if (isempty (regexp (outdir, '^([/\\]|[A-Za-z]:)', 'once')))
    outdir = fullfile (pwd (), outdir);
  end

  for c = 1:numel (commands)
    name = commands(c).name;
    [sources, defines] = flavour_sources (flavour, commands(c), root);
    % the solver's factorizations call the host's LAPACK and BLAS in
    % every flavour, with the BLAS's names and integer width
    linked = target;
    linked.needs_lapack = any (~cellfun (@isempty, regexp (commands(c).sources, ...
                                                            'linalg_lapack\.cpp$', 'once')));
    output = fullfile (outdir, [name '.' ext]);
    helpfile = fullfile (here, 'help', [name '.m']);
    if (rebuild || ~up_to_date (output, [sources, commands(c).headers, {helpfile}, ...
                                         {[mfilename('fullpath') '.m']}]))
      clear (name);  % a loaded command would keep its old code
      if (is_octave)
        build_octave (name, flavour, sources, defines, output, root, helpfile, ...
                      [cxxflags ' ' flags.warnings ' ' flags.strict], linked, verbose);
      else
        build_matlab (name, sources, defines, outdir, root, cxxflags, linked, verbose);
      end
    end
    % help NAME reads NAME.m only from the folder that holds NAME's MEX file;
    % an oct-file has its help compiled in.
    if (exist (helpfile, 'file') ~= 2)
      warning ('build_conekernels: %s has no help file %s.', name, helpfile);
    elseif (~strcmp (ext, 'oct'))
      copy_beside (helpfile, outdir);
    end
  end
  write_contents (here, commands, fullfile (outdir, 'Contents.m'));
  for fn = toolbox_functions (here)
    copy_beside (fullfile (here, [fn{1} '.m']), outdir);
  end
  rehash ();
  smoke_test (commands, outdir, ext);
end

function flags = compiler_flags (here)
  % The lines "name: flags" of compiler.flags, as fields of a struct.
  flags = struct ();
  for line = strsplit (fileread (fullfile (here, 'compiler.flags')), "\n")
    t = regexp (line{1}, '^([a-z]+):\s*(.*?)\s*$', 'tokens', 'once');
    if (~isempty (t))
      flags.(t{1}) = t{2};
    end
  end
  for name = {'standard', 'exact', 'optimize', 'warnings', 'strict'}
    if (~isfield (flags, name{1}))
      error ('build_conekernels: compiler.flags has no line "%s:".', name{1});
    end
  end
end

function commands = command_sources (root, here)
  % The rows of commands.list: name | sources | smoke call.
  text = fileread (fullfile (here, 'commands.list'));
  commands = struct ('name', {}, 'sources', {}, 'headers', {}, 'smoke', {});
  for line = strsplit (text, "\n")
    l = strtrim (line{1});
    if (isempty (l) || l(1) == '#')
      continue;
    end
    fields = strtrim (strsplit (l, '|'));
    if (numel (fields) ~= 3)
      error ('build_conekernels: commands.list: cannot read the line ''%s''.', l);
    end
    sources = strsplit (fields{2});
    folders = unique ([{'host', 'subhost', 'portable', 'frontends'}, ...
                       cellfun(@fileparts, sources, 'UniformOutput', false)]);
    headers = {};
    for f = 1:numel (folders)
      found = dir (fullfile (root, folders{f}, '*.h'));
      headers = [headers, cellfun(@(h) fullfile (root, folders{f}, h), {found.name}, ...
                                  'UniformOutput', false)]; %#ok<AGROW>
    end
    commands(end+1) = struct ('name', fields{1}, ...
        'sources', {cellfun(@(s) fullfile (root, s), sources, 'UniformOutput', false)}, ...
        'headers', {headers}, 'smoke', fields{3}); %#ok<AGROW>
  end
end

function sources = host_sources (root)
  % Every source of the substitute host.
  found = dir (fullfile (root, 'subhost', '*.cpp'));
  sources = cellfun (@(f) fullfile (root, 'subhost', f), sort ({found.name}), ...
                     'UniformOutput', false);
end

function [sources, defines] = flavour_sources (flavour, command, root)
  % What one flavour compiles: the plug-in alone against the host's MEX
  % interface, or with the embedded substitute host and a front end.
  if (strcmp (flavour, 'mex'))
    sources = command.sources;
    defines = {'-DCONEKERNELS_REAL_HOST'};
    return;
  end
  if (strcmp (flavour, 'embedded'))
    front = 'octave_command.cc';
  else
    front = 'mex_gateway.cpp';
  end
  sources = [{fullfile(root, 'frontends', front), fullfile(root, 'frontends', 'bridge.cpp')}, ...
             host_sources(root), command.sources];
  defines = {['-DCK_COMMAND=' command.name], '-DSUBHOST_EMBEDDED', '-DSUBHOST_INDEX64'};
end

function target = build_platform (is_octave, flavour)
  % What this platform builds with: target.blas (link arguments of the
  % embedded builds' BLAS) and target.defines (its names and integer width,
  % subhost/blas.h), target.threads (compiler and linker arguments for
  % neqmat's threads), target.libs (the libraries of the loader's dlsym,
  % by which host/blas_threads.cpp finds the BLAS's thread controls: part
  % of the C library since glibc 2.34, a library of its own before),
  % target.exports (whether a GNU ld version script
  % keeps a module's exports to what the host loads), target.msvc (MATLAB's
  % compiler is Microsoft's), and target.description, the lines 'verbose'
  % prints. Fails where a combination is known not to work.
  if (ispc ())
    platform = 'Windows';
    threads = {};
    thread_text = 'the C runtime''s threads (_beginthreadex)';
  elseif (ismac ())
    platform = 'macOS';
    threads = {'-pthread'};
    thread_text = 'POSIX threads';
  else
    platform = 'Linux';
    threads = {'-pthread'};
    thread_text = 'POSIX threads';
  end
  libs = {};
  if (~ispc () && ~ismac ())
    libs = {'-ldl'};
  end
  target = struct ('platform', platform, 'blas', {{}}, 'lapack', {{}}, 'defines', {{}}, ...
                   'threads', {threads}, 'libs', {libs}, 'exports', ~ispc () && ~ismac (), ...
                   'msvc', false, 'description', {{}});
  too_old = ['build_conekernels: %s cannot build the commands: they need a C++17 ' ...
             'compiler (GCC 7, Clang 5, Visual Studio 2017 15.3 or later).'];
  if (is_octave)
    host = ['Octave ' OCTAVE_VERSION ' (' computer() ')'];
    compiler = strtrim (mkoctfile ('-p', 'CXX'));
    [~, first] = system ([compiler ' --version']);
    first = strtrim (strtok (first, sprintf ('\n')));
    [~, major] = system ([compiler ' -dumpversion']);
    major = sscanf (major, '%d', 1);
    compiler_text = [compiler ': ' first];
    if (isempty (strfind (first, 'clang')) && ~isempty (major) && major < 7)
      error (too_old, compiler_text);
    end
    target.blas = strsplit (strtrim (mkoctfile ('-p', 'BLAS_LIBS')));
    target.lapack = [strsplit(strtrim(mkoctfile('-p', 'LAPACK_LIBS'))), target.blas];
    config = feval ('__octave_config_info__');  % a name MATLAB cannot parse
    wide = isfield (config, 'build_environment') ...
           && isfield (config.build_environment, 'F77_INTEGER_8_FLAG') ...
           && ~isempty (strtrim (config.build_environment.F77_INTEGER_8_FLAG));
    if (wide)
      target.defines = {'-DSUBHOST_BLAS_INT64'};
      width = '64-bit';
    else
      width = '32-bit';
    end
    blas_text = sprintf ('Octave''s BLAS %s (ddot_, dgemv_, dgemm_, %s integers)', ...
                         strjoin (target.blas, ' '), width);
  else
    host = sprintf ('MATLAB %s (%s)', version (), computer ('arch'));
    if (verLessThan ('matlab', '9.4'))
      error (['build_conekernels: %s cannot build the commands: they are built ' ...
              'with mex -R2017b, which MATLAB R2018a and later take.'], host);
    end
    compiler = mex.getCompilerConfigurations ('C++', 'Selected');
    if (isempty (compiler))
      error (['build_conekernels: no C++ compiler is selected for mex; ' ...
              'choose one with mex -setup C++.']);
    end
    compiler_text = sprintf ('%s %s', compiler(1).Name, compiler(1).Version);
    major = sscanf (compiler(1).Version, '%d', 1);
    target.msvc = strcmp (compiler(1).Manufacturer, 'Microsoft');
    if (~isempty (major) && ((target.msvc && major < 15) ...
        || (strcmp (compiler(1).Manufacturer, 'GNU') && major < 7)))
      error (too_old, compiler_text);
    end
    target.blas = {'-lmwblas'};
    target.lapack = {'-lmwlapack', '-lmwblas'};
    target.defines = {'-DSUBHOST_BLAS_MATLAB'};
    if (ispc ())
      names = 'ddot, dgemv, dgemm';
    else
      names = 'ddot_, dgemv_, dgemm_';
    end
    blas_text = sprintf ('MATLAB''s BLAS -lmwblas (%s, 64-bit integers)', names);
  end
  if (strcmp (flavour, 'mex'))
    blas_text = 'the host''s own, through mexCallMATLAB';
  end
  target.description = {sprintf('build_conekernels: platform %s, %s', platform, host), ...
                        ['build_conekernels: compiler ' compiler_text], ...
                        ['build_conekernels: products: ' blas_text], ...
                        ['build_conekernels: neqmat''s threads: ' thread_text]};
end

function build_octave (name, flavour, sources, defines, output, root, helpfile, flags, target, verbose)
  args = [defines, {['-I' root], '-o', output}, target.libs];
  flags = strjoin ([{flags}, target.threads], ' ');
  if (strcmp (flavour, 'mex'))
    args = [{'--mex'}, args];
    if (target.needs_lapack)
      args = [args, target.defines, target.lapack];
    end
  else
    % Only what Octave loads is exported; the products use Octave's BLAS.
    flags = [flags ' -fvisibility=hidden'];
    args = [args, target.defines, target.blas];
    if (target.needs_lapack)
      args = [args, target.lapack];
    end
    if (target.exports)
      args = [args, {['-Wl,--version-script=' fullfile(root, 'frontends', 'exports.map')]}];
    end
    if (strcmp (flavour, 'gateway'))
      args = [{'--mex'}, args];
    else
      % The help text compiled into the oct-file.
      helpdir = tempname ();
      mkdir (helpdir);
      cleanup = onCleanup (@() confirm_and_remove (helpdir));
      write_help_literal (helpfile, fullfile (helpdir, 'command_help.inc'));
      args = [args, {['-I' helpdir]}];
    end
  end
  old = getenv ('CXXFLAGS');
  setenv ('CXXFLAGS', flags);
  if (verbose)
    args = [{'-v'}, args];
  end
  try
    [out, status] = mkoctfile (args{:}, sources{:});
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

function write_help_literal (helpfile, target)
  % The leading comment block of the help file, without the comment
  % characters, as a C++ raw string literal.
  lines = strsplit (fileread (helpfile), "\n", 'CollapseDelimiters', false);
  text = {};
  for k = 1:numel (lines)
    if (isempty (lines{k}) || lines{k}(1) ~= '%')
      break;
    end
    text{end+1} = lines{k}(2:end); %#ok<AGROW>
  end
  fid = fopen (target, 'w');
  fprintf (fid, 'R"__help__(%s\n)__help__"\n', strjoin (text, "\n"));
  fclose (fid);
end

function write_contents (here, commands, target)
  % Contents.m of this folder and, after it, a line for each command that
  % it does not list, from the H1 line "% NAME  text" of its help file,
  % then a test block: the commands and the m-code functions are on the path. Written
  % to target (unless it is this folder's Contents.m) and, with a line that
  % shows the text when run, as conekernels.m beside target.
  text = fileread (fullfile (here, 'Contents.m'));
  extra = {};
  for c = 1:numel (commands)
    name = commands(c).name;
    if (isempty (regexp (text, ['\n%\s+' name '\s+-'], 'once')))
      h1 = strtrim (strtok (fileread (fullfile (here, 'help', [name '.m'])), sprintf ('\n')));
      words = regexp (h1, ['^%\s*' upper(name) '\s+(.*)$'], 'tokens', 'once');
      if (isempty (words))
        words = {''};
      end
      extra{end+1} = sprintf ('%%   %-17s - %s', name, words{1}); %#ok<AGROW>
    end
  end
  if (~isempty (extra))
    text = sprintf ('%s%%\n%% More commands:\n%s\n', text, strjoin (extra, sprintf ('\n')));
  end
  names = strjoin (cellfun (@(n) ['''' n ''''], [{commands.name}, toolbox_functions(here)], ...
                            'UniformOutput', false), ', ');
  tests = sprintf ('\n%%!test\n%%! for name = {%s}\n%%!   assert (any (exist (name{1}) == [2 3]), name{1});\n%%! end\n', ...
                   names);
  if (~same_file (fullfile (here, 'Contents.m'), target))
    write_text (target, [text tests]);
  end
  write_text (fullfile (fileparts (target), 'conekernels.m'), ...
              [text sprintf('\nhelp conekernels\n') tests]);
end

function write_text (target, text)
  fid = fopen (target, 'w');
  if (fid < 0)
    error ('build_conekernels: cannot write %s.', target);
  end
  fprintf (fid, '%s', text);
  fclose (fid);
end

function confirm_and_remove (folder)
  if (exist (folder, 'dir') == 7)
    confirm_recursive_rmdir (false, 'local');
    rmdir (folder, 's');
  end
end

function build_matlab (name, sources, defines, outdir, root, flags, target, verbose)
  % Untested: MATLAB is not on the machines this project is tested on.
  % -R2017b is MATLAB's separate complex API (mxGetPr and friends), which
  % the plug-ins use. The flags go where the selected compiler takes them:
  % COMPFLAGS for Microsoft's compiler (MATLAB's default on Windows),
  % CXXFLAGS for the others (MinGW-w64 included). MSVC has no
  % -ffp-contract=off; under /fp:precise, Visual Studio 2022 fuses a*b+c
  % into one rounding only with /fp:contract, and older versions may when
  % the target has FMA (/arch:AVX2 or above); neither is given here. MSVC
  % builds the plain branches of portable/portable.h, which give the same
  % bits as the others.
  if (target.msvc)
    flagvar = 'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise';
    threads = {};
  else
    flagvar = ['CXXFLAGS=$CXXFLAGS ' strjoin([{flags}, target.threads], ' ')];
    threads = target.threads;
  end
  args = [{'-R2017b'}, defines, {['-I' root], flagvar, '-outdir', outdir, '-output', name}, ...
          target.libs];
  if (~isempty (threads))
    args = [args, {['LDFLAGS=$LDFLAGS ' strjoin(threads, ' ')]}];
  end
  % The embedded gateways' products: MATLAB's BLAS, its names and integer
  % width chosen by subhost/blas.h from SUBHOST_BLAS_MATLAB.
  embedded = any (strcmp (defines, '-DSUBHOST_EMBEDDED'));
  if (embedded)
    args = [args, target.defines, target.blas];
  end
  % The solver's factorizations: MATLAB's LAPACK and BLAS (libmwlapack,
  % libmwblas), 64-bit integers, names as subhost/blas.h gives them.
  if (target.needs_lapack && ~embedded)
    args = [args, target.defines, target.lapack];
  elseif (target.needs_lapack)
    args = [args, {'-lmwlapack'}];
  end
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

function names = toolbox_functions (here)
  % The names in functions.list: the m-code functions that go beside the
  % commands.
  lines = strtrim (strsplit (fileread (fullfile (here, 'functions.list')), sprintf ('\n')));
  names = lines(~cellfun (@isempty, regexp (lines, '^[a-z]', 'once')));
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
