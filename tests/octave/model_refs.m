function ref = model_refs (file, iter_column, pobj_column)
  % The stored CVXOPT results of a model set: one line "name; status; ..."
  % a model, % for a comment; iterations and primal objective in the
  % given columns.
  text = strsplit (fileread (file), "\n");
  text = text(! cellfun (@isempty, strtrim (text)) & ! strncmp (text, '%', 1));
  ref = struct ('name', {}, 'status', {}, 'iter', {}, 'pobj', {});
  for k = 1:numel (text)
    f = strtrim (strsplit (text{k}, ';'));
    ref(k) = struct ('name', f{1}, 'status', f{2}, 'iter', str2double (f{iter_column}), ...
                     'pobj', str2double (f{pobj_column}));
  end
end
