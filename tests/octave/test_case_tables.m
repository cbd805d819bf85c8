function test_case_tables (cases_dir, flavour)
  % Runs every case table of cases_dir against the commands on the path,
  % built as flavour: 'octave' (embedded oct-files), 'octave-gateway'
  % (embedded MEX gateways) or 'octave-mex' (plain MEX files). The embedded
  % builds must give each message exactly, once, with the identifier
  % conekernels:<command>, or conekernels:<name>:<kind> for a message
  % "<name>: ..."; before a plain MEX file's error text Octave puts
  % "<command>: ", which is taken off before comparing. Rows with raw
  % compressed-column arguments (C...) are skipped: Octave cannot make such
  % arrays (they count as skipped). The twin in the substitute host is
  % tests/unit/case_tables_test.cpp.
  exact = ! strcmp (flavour, 'octave-mex');
  files = dir (fullfile (cases_dir, '*.cases'));
  t = tally ();
  for f = 1:numel (files)
    path = fullfile (cases_dir, files(f).name);
    lines = strsplit (fileread (path), "\n");
    for ln = 1:numel (lines)
      row = strtrim (lines{ln});
      if (isempty (row) || row(1) == '#')
        continue;
      end
      % "jprod,jquot" runs the case for each command, {cmd} naming it.
      head = strsplit (strtrim (row(1:find (row == '|', 1) - 1)));
      for cmd = strsplit (head{1}, ',')
        one = strrep (row, '{cmd}', cmd{1});
        one = [cmd{1}, ' ', one(numel (head{1})+1:end)];
        if (raw_arguments (one))
          t = tally (t, [], '');
          continue;
        end
        [ok, why] = run_case (one, exact);
        t = tally (t, ok, sprintf ("%s:%d (%s): %s\n     %s", files(f).name, ln, cmd{1}, row, why));
      end
    end
  end
  if (t.passed + t.failed + t.skipped == 0)
    error ('test_case_tables: no case-table row in %s', cases_dir);
  end
  tally (t, 'test_case_tables');
end

function raw = raw_arguments (row)
  % Whether an argument of the row is a raw compressed-column array.
  parts = strsplit (row, '|');
  raw = any (strncmp (strsplit (strtrim (parts{2})), 'C', 1));
end

function [ok, why] = run_case (t, exact)
  parts = strsplit (t, '|');
  head = strsplit (strtrim (parts{1}));
  cmd = head{1}; nlhs = str2double (head{2});
  toks = strsplit (strtrim (parts{2}));
  toks = toks(! cellfun (@isempty, toks));
  args = cellfun (@case_arg, toks, 'UniformOutput', false);
  expect = strtrim (parts{3});
  kind = expect(1); rest = strtrim (expect(2:end));
  ok = false; why = '';
  result = [];
  try
    switch (nlhs)
      case 0
        feval (cmd, args{:});
        result = ans;
      case 1
        result = feval (cmd, args{:});
      otherwise
        outs = cell (1, nlhs);
        [outs{:}] = feval (cmd, args{:});
        result = outs{1};
    end
    if (kind == '!')
      why = 'no error was raised';
      return;
    end
  catch err
    msg = err.message;
    prefix = [cmd ': '];
    if (! exact && strncmp (msg, prefix, numel (prefix)))
      msg = msg(numel (prefix)+1:end);
    end
    if (kind != '!')
      why = ['error: ' err.message];
      return;
    end
    ok = strcmp (msg, rest);
    % "name: text" may carry its own kind: conekernels:name:kind
    who = strtok (msg, ':');
    if (! ok)
      why = ['message was: ' msg];
    elseif (exact && ! strcmp (err.identifier, ['conekernels:' cmd]) ...
            && ! strncmp (err.identifier, ['conekernels:' who ':'], numel (who) + 13))
      ok = false;
      why = ['identifier was: ' err.identifier];
    end
    return;
  end
  tol = 0;
  if (kind == '~')
    sp = strsplit (rest);
    tol = str2double (sp{1});
    rest = sp{2};
  end
  want = case_arg (rest);
  if (! isequal (size (result), size (want)))
    why = sprintf ('size %s, expected %s', mat2str (size (result)), mat2str (size (want)));
  elseif (issparse (result) != issparse (want))
    why = 'storage differs';
  elseif (! isa (result, 'double') || iscomplex (result))
    why = 'not a real double array';
  elseif (issparse (want) && ! isequal (spones (result), spones (want)))
    why = 'pattern of nonzeros differs';
  else
    r = full (result(:)); w = full (want(:));
    same = (isnan (r) & isnan (w)) | (r == w) | (abs (r - w) <= tol);
    if (all (same))
      ok = true;
    else
      k = find (! same, 1);
      why = sprintf ('entry %d is %.17g, expected %.17g', k, r(k), w(k));
    end
  end
end
