function [folder, looked] = sdplib_folder ()
  % The folder of the SDPLIB files: $CONEKERNELS_SDPLIB when set, else
  % shared/sdplib beside the project's root or beside any folder above it
  % (as the benchmark's peers are found). Empty when the files are in none
  % of them; looked then names every place looked in.
  root = fileparts (fileparts (fileparts (mfilename ('fullpath'))));
  looked = {};
  env = getenv ('CONEKERNELS_SDPLIB');
  if (~isempty (env))
    looked{end + 1} = sprintf ('%s (CONEKERNELS_SDPLIB)', env);
    if (exist (fullfile (env, 'truss1.dat-s.gz'), 'file'))
      folder = env;
      return;
    end
  end
  up = fileparts (root);
  while (true)
    folder = fullfile (up, 'shared', 'sdplib');
    looked{end + 1} = folder;
    if (exist (fullfile (folder, 'truss1.dat-s.gz'), 'file'))
      return;
    end
    parent = fileparts (up);
    if (strcmp (parent, up) || isempty (parent))
      break;
    end
    up = parent;
  end
  folder = '';
  looked = sprintf ('no SDPLIB files (NAME.dat-s.gz) in %s; set CONEKERNELS_SDPLIB to their folder', ...
                    strjoin (looked, ' nor in '));
end
