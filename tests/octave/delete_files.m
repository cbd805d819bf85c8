function delete_files (varargin)
  % Deletes each named file that exists (the temporary files of a CVXOPT run).
  for k = 1:numel (varargin)
    if (exist (varargin{k}, 'file'))
      delete (varargin{k});
    end
  end
end
