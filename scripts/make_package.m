function tarball = make_package (outdir)
  % Writes the Octave package outdir/conekernels-<version>.tar.gz, which
  % `pkg install` builds and installs. The commands, their sources and the
  % compiler flags come from the build script's table; the version and the
  % date from the "Version" line of toolbox/Contents.m.
  root = fileparts (fileparts (mfilename ('fullpath')));
  toolbox = fullfile (root, 'toolbox');
  addpath (toolbox, '-end');
  [commands, cxxflags, host, warnings] = build_conekernels ('list');

  contents = fileread (fullfile (toolbox, 'Contents.m'));
  v = regexp (contents, '\n% Version (\d+\.\d+\.\d+) (\d{2}-\w{3}-\d{4})', 'tokens', 'once');
  if (isempty (v))
    error ('make_package: toolbox/Contents.m has no line "%% Version X.Y.Z DD-Mon-YYYY".');
  end
  version = v{1};
  released = datestr (datenum (v{2}, 'dd-mmm-yyyy'), 'yyyy-mm-dd');
  names = {commands.name};
  lines = strtrim (strsplit (fileread (fullfile (toolbox, 'functions.list')), "\n"));
  functions = lines(~cellfun (@isempty, regexp (lines, '^[a-z]', 'once')));

  stage = tempname ();
  top = ['conekernels-' version];
  pkgdir = fullfile (stage, top);
  cleanup = onCleanup (@() remove_folder (stage));
  mkdir (fullfile (pkgdir, 'src'));
  mkdir (fullfile (pkgdir, 'inst'));

  write_file (fullfile (pkgdir, 'DESCRIPTION'), {
    'Name: conekernels'
    ['Version: ' version]
    ['Date: ' released]
    'Author: the conekernels authors'
    'Maintainer: the conekernels authors'
    'Title: Kernels for conic interior-point methods'
    % One line: pkg joins a continuation line with a space of its own.
    ['Description: MEX commands for second-order-cone and block-diagonal ' ...
     'computations in interior-point methods: ' strjoin(names, ', ') '.']
    'Categories: Optimization'
    'License: BSD-3-Clause'
    'Depends: octave (>= 7.0.0)'
  });
  write_file (fullfile (pkgdir, 'INDEX'), {
    'conekernels >> Conic interior-point kernels'
    'Commands'
    [' ' strjoin([names, functions], ' ')]
  });
  copyfile (fullfile (root, 'COPYING'), pkgdir);
  % `news conekernels` shows NEWS; its first entry is the version packaged.
  news = fileread (fullfile (root, 'NEWS'));
  if (isempty (strfind (strtok (news, "\n"), ['conekernels ' version ' '])))
    error ('make_package: the first line of NEWS does not name conekernels %s.', version);
  end
  copyfile (fullfile (root, 'NEWS'), pkgdir);
  build_conekernels ('contents', fullfile (pkgdir, 'inst', 'Contents.m'));
  for c = 1:numel (commands)
    copyfile (fullfile (toolbox, 'help', [names{c} '.m']), fullfile (pkgdir, 'inst'));
  end
  % The m-code functions have no MEX file: they stay in inst/.
  for f = 1:numel (functions)
    copyfile (fullfile (toolbox, [functions{f} '.m']), fullfile (pkgdir, 'inst'));
  end

  % The sources keep their place relative to the project root, so that the
  % same -I flag finds the headers: each command's plug-in, and for the
  % embedded build the substitute host, the front end and the export list.
  embedded = [cellfun(@(f) fullfile (root, f), ...
                      {'frontends/octave_command.cc', 'frontends/bridge.cpp', ...
                       'frontends/exports.map'}, 'UniformOutput', false), host];
  files = unique ([commands.sources, commands.headers, embedded]);
  headers = unique ([commands.headers]);
  for k = 1:numel (files)
    target = fullfile (pkgdir, 'src', relative (files{k}, root));
    if (exist (fileparts (target), 'dir') ~= 7)
      mkdir (fileparts (target));
    end
    copyfile (files{k}, target);
  end
  % The help text of each oct-file, as the build script writes it.
  for c = 1:numel (commands)
    helpdir = fullfile (pkgdir, 'src', 'help', names{c});
    mkdir (helpdir);
    build_conekernels ('helptext', fullfile (toolbox, 'help', [names{c} '.m']), ...
                       fullfile (helpdir, 'command_help.inc'));
  end
  header_list = strjoin (cellfun (@(h) relative (h, root), headers, 'UniformOutput', false), ' ');
  front = strjoin ([{'frontends/octave_command.cc', 'frontends/bridge.cpp'}, ...
                    cellfun(@(h) relative (h, root), host, 'UniformOutput', false)], ' ');
  makefile = {
    '# Builds the conekernels commands; pkg install runs it with MKOCTFILE and'
    '# OCTAVE_CONFIG set. CONEKERNELS_BUILD=mex in the environment builds plain'
    '# MEX files instead of the embedded oct-files.'
    'MKOCTFILE ?= mkoctfile'
    'OCTAVE_CONFIG ?= octave-config'
    'CONEKERNELS_BUILD ?= embedded'
    ['export CXXFLAGS = ' cxxflags ' ' warnings]
    'MEXFLAGS = --mex -DCONEKERNELS_REAL_HOST -I.'
    '# GNU ld (Linux) keeps the exports to what Octave loads with a version'
    '# script; elsewhere the hidden symbols of -fvisibility=hidden do.'
    'VERSION_SCRIPT = -Wl,--version-script=frontends/exports.map'
    'EXPORTS := $(if $(filter Linux,$(shell uname -s)),$(VERSION_SCRIPT))'
    'OCTFLAGS = -DSUBHOST_EMBEDDED -DSUBHOST_INDEX64 -I. $(EXPORTS)'
    'BLAS_LIBS := $(shell $(MKOCTFILE) -p BLAS_LIBS)'
    '# the solver''s factorizations: Octave''s LAPACK and BLAS'
    'LAPACK_LIBS := $(shell $(MKOCTFILE) -p LAPACK_LIBS) $(BLAS_LIBS)'
    ['COMMANDS = ' strjoin(names, ' ')]
    ['HEADERS = ' header_list]
    ['EMBEDDED = ' front]
    'ifeq ($(CONEKERNELS_BUILD),mex)'
    'TARGETS = $(COMMANDS:%=%.mex)'
    'else'
    'TARGETS = $(COMMANDS:%=%.oct)'
    'endif'
    ''
    '# pkg installs the built files of src/ into the architecture-dependent folder'
    '# and inst/*.m into another one, but help NAME reads NAME.m only beside a'
    '# MEX file, and a help file elsewhere on the path would shadow an oct-file:'
    '# the help files move to inst/<arch>/, whose files pkg installs beside the'
    '# built ones.'
    'HOST_TYPE := $(shell $(OCTAVE_CONFIG) -p CANONICAL_HOST_TYPE)'
    'API_VERSION := $(shell $(OCTAVE_CONFIG) -p API_VERSION)'
    'ARCHDIR = ../inst/$(HOST_TYPE)-$(API_VERSION)'
    ''
    'all: $(TARGETS) help'
    ''
  };
  for c = 1:numel (commands)
    sources = strjoin (cellfun (@(s) relative (s, root), commands(c).sources, ...
                                'UniformOutput', false), ' ');
    lapack = '';
    if (any (! cellfun (@isempty, regexp (commands(c).sources, 'linalg_lapack\.cpp$', 'once'))))
      lapack = ' $(LAPACK_LIBS)';
    end
    makefile = [makefile; {
      [names{c} '.mex: ' sources ' $(HEADERS)']
      [sprintf('\t') '$(MKOCTFILE) $(MEXFLAGS) -o $@ ' sources lapack]
      [names{c} '.oct: ' sources ' $(EMBEDDED) $(HEADERS)']
      [sprintf('\t') 'CXXFLAGS="$(CXXFLAGS) -fvisibility=hidden" $(MKOCTFILE) $(OCTFLAGS) -Ihelp/' ...
       names{c} ' -DCK_COMMAND=' names{c} ' -o $@ $(EMBEDDED) ' sources ' $(BLAS_LIBS)' lapack]
      ''
    }];
  end
  makefile = [makefile; {
    'help:'
    [sprintf('\t') '@test -n "$(HOST_TYPE)" -a -n "$(API_VERSION)" || ' ...
     '{ echo "$(OCTAVE_CONFIG) gave no host type or API version" >&2; exit 1; }']
    [sprintf('\t') 'mkdir -p $(ARCHDIR)']
    [sprintf('\t') 'for c in $(COMMANDS); do if [ -f ../inst/$$c.m ]; then mv ../inst/$$c.m $(ARCHDIR)/; fi; done']
    ''
    'clean:'
    [sprintf('\t') 'rm -f *.mex *.oct']
    ''
    '.PHONY: all help clean'
  }];
  rmpath (toolbox);
  write_file (fullfile (pkgdir, 'src', 'Makefile'), makefile);

  if (exist (outdir, 'dir') ~= 7)
    mkdir (outdir);
  end
  tarball = fullfile (outdir, [top '.tar.gz']);
  [status, out] = system (sprintf ('tar -czf %s -C %s %s', quote (tarball), quote (stage), top));
  if (status ~= 0)
    error ('make_package: tar failed: %s', out);
  end
  printf ('wrote %s (%s)\n', tarball, strjoin (names, ', '));
end

function p = relative (file, root)
  p = file(numel (root) + 2:end);
end

function write_file (name, lines)
  fid = fopen (name, 'w');
  fprintf (fid, '%s\n', lines{:});
  fclose (fid);
end

function q = quote (s)
  q = ['''' strrep(s, '''', '''\''''') ''''];
end

function remove_folder (folder)
  if (exist (folder, 'dir') == 7)
    confirm_recursive_rmdir (false, 'local');
    rmdir (folder, 's');
  end
end
