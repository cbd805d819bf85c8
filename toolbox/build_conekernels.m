function build_conekernels (varargin)
  % BUILD_CONEKERNELS  Build the conekernels MEX commands.
  %
  %   build_conekernels                   build into this folder
  %   build_conekernels ('outdir', D)     build into folder D
  %   build_conekernels (..., 'verbose')  show the compiler's commands
  %   build_conekernels (..., 'rebuild')  build also when up to date
  %
  % Runs in GNU Octave (mkoctfile --mex) and in MATLAB (mex). Each command
  % is one row of the table in command_sources below: to add a command, add
  % its name and its source files (relative to the project root) there.

  here = fileparts (mfilename ('fullpath'));
  root = fileparts (here);
  outdir = here;
  verbose = false;
  rebuild = false;
  k = 1;
  while (k <= numel (varargin))
    switch (varargin{k})
      case 'outdir'
        outdir = varargin{k+1};
        k = k + 1;
      case 'verbose'
        verbose = true;
      case 'rebuild'
        rebuild = true;
      otherwise
        error ('build_conekernels: unknown option ''%s''.', varargin{k});
    end
    k = k + 1;
  end
  if (! exist (outdir, 'dir'))
    mkdir (outdir);
  end

  is_octave = exist ('OCTAVE_VERSION', 'builtin') == 5;
  flags = '-O2 -std=c++17 -ffp-contract=off -Wall -Wextra -Werror';
  if (is_octave)
    [status, ~] = system ('mkoctfile --version');
    if (status != 0)
      error ('build_conekernels: mkoctfile not found; install the Debian package liboctave-dev.');
    end
    ext = 'mex';
  else
    ext = mexext ();
  end

  table = command_sources ();
  for c = 1:rows (table)
    name = table{c, 1};
    sources = cellfun (@(s) fullfile (root, s), table{c, 2}, 'UniformOutput', false);
    if (! all (cellfun (@(s) exist (s, 'file') == 2, sources)))
      continue;  % a command whose sources are not in this tree
    end
    target = fullfile (outdir, [name '.' ext]);
    if (! rebuild && up_to_date (target, [sources, headers(root)]))
      continue;
    end
    if (is_octave)
      old = getenv ('CXXFLAGS');
      setenv ('CXXFLAGS', flags);
      args = [{'--mex', '-DCONEKERNELS_REAL_HOST', ['-I' root], '-o', target}, sources];
      if (verbose)
        args = [{'-v'}, args];
      end
      [out, status] = mkoctfile (args{:});
      setenv ('CXXFLAGS', old);
      if (! isempty (out))
        printf ('%s', out);
      end
      if (status != 0)
        error ('build_conekernels: building %s failed.', name);
      end
    else
      args = [{'-R2017b', '-DCONEKERNELS_REAL_HOST', ['-I' root], ...
               ['CXXFLAGS=$CXXFLAGS ' flags], '-output', target}, sources];
      if (verbose)
        args = [{'-v'}, args];
      end
      mex (args{:});
    end
    % help NAME reads NAME.m only beside the MEX file.
    helpfile = fullfile (here, [name '.m']);
    if (exist (helpfile, 'file') && ! strcmp (outdir, here))
      copyfile (helpfile, outdir);
    end
  end
end

function table = command_sources ()
  table = {
    'jprod',    {'jordan/jprod/jprod.cpp', 'jordan/jordan_gateway.cpp'};
    'jquot',    {'jordan/jquot/jquot.cpp', 'jordan/jordan_gateway.cpp'};
    'neqmat',   {'normal/neqmat.cpp'};
    'hquot',    {'quotient/hquot.cpp'};
    'congquot', {'congruence/congquot.cpp'};
  };
end

function h = headers (root)
  h = {fullfile(root, 'host', 'mexhost.h'), fullfile(root, 'host', 'views.h'), ...
       fullfile(root, 'jordan', 'jordan_gateway.h')};
end

function ok = up_to_date (target, sources)
  ok = false;
  t = dir (target);
  if (isempty (t))
    return;
  end
  for k = 1:numel (sources)
    s = dir (sources{k});
    if (isempty (s) || s.datenum > t.datenum)
      return;
    end
  end
  ok = true;
end
