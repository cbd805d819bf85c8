function folder = sdplib_folder ()
  % The folder of the SDPLIB files: $CONEKERNELS_SDPLIB when set, else
  % ../shared/sdplib beside the project's root; an error naming both
  % places when the files are in neither.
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
  folder = fullfile (fileparts (root), 'shared', 'sdplib');
  looked{end + 1} = folder;
  if (~exist (fullfile (folder, 'truss1.dat-s.gz'), 'file'))
    error ('sdplib_folder: no SDPLIB files (NAME.dat-s.gz) in %s; set CONEKERNELS_SDPLIB to their folder.', ...
           strjoin (looked, ' nor in '));
  end
end
