function a = case_arg (token)
  % Builds one argument of a case table (format: tests/support/case_table.h).
  if (numel (token) >= 2 && token(1) == '''' && token(end) == '''')
    a = token(2:end-1);
    if (isempty (a))
      a = '';
    end
    return;
  elseif (strncmp (token, 'struct{', 7))
    a = struct ();
    inner = token(8:end-1);
    depth = cumsum ((inner == '[' | inner == '{') - (inner == ']' | inner == '}'));
    cuts = [0, find(inner == ',' & depth == 0), numel(inner) + 1];
    for k = 1:numel (cuts) - 1
      field = inner(cuts(k)+1:cuts(k+1)-1);
      if (isempty (field))
        continue;
      end
      eq = find (field == '=', 1);
      a.(field(1:eq-1)) = case_arg (field(eq+1:end));
    end
    return;
  end
  mods = {};
  close = max ([0, find(token == ']' | token == '}')]);
  colon = find (token == ':');
  colon = colon(colon > close);
  body = token;
  if (! isempty (colon))
    mods = strsplit (token(colon(1)+1:end), ':');
    body = token(1:colon(1)-1);
  end
  if (strcmp (body, 'cell'))
    a = {1};
    return;
  elseif (strcmp (body, 'struct'))
    a = struct ('f', 1);
    return;
  end
  open = find (body == '[' | body == '{', 1);
  if (isempty (open))
    shape = body(2:end);
  else
    shape = body(2:open-1);
  end
  mn = sscanf (shape, '%dx%d');
  m = mn(1); n = mn(2);
  if (body(1) == 'F')
    if (isempty (open))
      a = ones (m, n);
    else
      inner = body(open+1:end-1);
      if (isempty (strtrim (inner)))
        vals = [];
      else
        vals = str2double (strsplit (inner, ','));
      end
      a = reshape (vals, m, n);
    end
  else
    if (isempty (open))
      a = sparse (ones (m, n));
    else
      inner = body(open+1:end-1);
      r = []; c = []; v = [];
      if (! isempty (strtrim (inner)))
        for t = strsplit (inner, ';')
          f = str2double (strsplit (t{1}, ','));
          r(end+1) = f(1); c(end+1) = f(2); v(end+1) = f(3);
        end
      end
      a = sparse (r, c, v, m, n);
    end
  end
  for k = 1:numel (mods)
    switch (mods{k})
      case 'complex'
        if (issparse (a))
          a = complex (a, spones (a));
        else
          a = complex (real (a), ones (size (a)));
        end
      case 'int32'
        a = int32 (full (a));
      case 'single'
        a = single (full (a));
      case 'logical'
        a = logical (a);
      case 'char'
        a = char (full (a) + 48);
    end
  end
end
