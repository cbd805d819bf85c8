function folder = sdplib_folder ()
  % The folder of the SDPLIB files: $CONEKERNELS_SDPLIB when set, else
  % shared/sdplib beside the project's root or beside its parent; an error
  % naming every place looked in when the files are in none.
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
  % shared/sdplib beside the tree, or beside its parent folder (as the
  % benchmark's peers are found)
  up = fileparts (root);
  for k = 1:2
    folder = fullfile (up, 'shared', 'sdplib');
    looked{end + 1} = folder;
    if (exist (fullfile (folder, 'truss1.dat-s.gz'), 'file'))
      return;
    end
    up = fileparts (up);
  end
  error ('sdplib_folder: no SDPLIB files (NAME.dat-s.gz) in %s; set CONEKERNELS_SDPLIB to their folder.', ...
         strjoin (looked, ' nor in '));
end
