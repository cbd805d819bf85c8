function test_build_script (~, flavour)
  % The build script's compiler check, with stand-ins for mkoctfile's
  % compiler (CXX) that report a version and fail to compile: GCC 6 is
  % refused before anything is made, with the message of doc/builds.md's table;
  % GCC 7 passes the check and fails only where it compiles. The check
  % does not depend on the build, so only the 'octave' run makes it.
  t = tally ();
  if (! strcmp (flavour, 'octave'))
    t = tally (t, [], 'the compiler check runs with the octave build');
    tally (t, 'test_build_script');
    return;
  end
  toolbox = fullfile (fileparts (fileparts (fileparts (mfilename ('fullpath')))), 'toolbox');
  on_path = any (strcmp (strsplit (path (), pathsep ()), toolbox));
  addpath (toolbox);
  work = tempname ();
  mkdir (work);
  saved = getenv ('CXX');
  restore = onCleanup (@() finish (saved, work, toolbox, on_path));
  cases = {6, 'refused', ['build_conekernels: %s: g++ (Stand-in) 6.3.0 cannot build the ' ...
                          'commands: they need a C++17 compiler (GCC 7, Clang 5, ' ...
                          'Visual Studio 2017 15.3 or later).'];
           7, 'accepted', 'build_conekernels: building jprod failed.'};
  for k = 1:rows (cases)
    [major, what, expected] = cases{k, :};
    compiler = fullfile (work, sprintf ('gcc%d', major));
    fid = fopen (compiler, 'w');
    fprintf (fid, '#!/bin/sh\ncase "$1" in\n  --version) echo "g++ (Stand-in) %d.3.0";;\n', major);
    fprintf (fid, '  -dumpversion) echo %d;;\n  *) exit 1;;\nesac\n', major);
    fclose (fid);
    system (['chmod +x ' compiler]);
    setenv ('CXX', compiler);
    outdir = fullfile (work, sprintf ('out%d', major));
    try
      evalc ("build_conekernels ('outdir', outdir)");
      message = '(no error)';
    catch err
      message = err.message;
    end
    expected = strrep (expected, '%s', compiler);
    t = tally (t, strcmp (message, expected), ...
               sprintf ('GCC %d is %s: got "%s", expected "%s"', major, what, message, expected));
    if (major < 7)
      t = tally (t, exist (outdir, 'dir') != 7, 'a refused compiler leaves no output folder');
    end
  end
  tally (t, 'test_build_script');
end

function finish (saved, work, toolbox, on_path)
  if (isempty (saved))
    unsetenv ('CXX');
  else
    setenv ('CXX', saved);
  end
  confirm_recursive_rmdir (false, 'local');
  rmdir (work, 's');
  if (! on_path)
    rmpath (toolbox);
  end
end
