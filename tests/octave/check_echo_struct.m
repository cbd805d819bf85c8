function check_echo_struct (flavour)
  % The test plug-in echo_struct (tests/support/echo_struct.cpp) through one
  % Octave build: structs (nested, and a struct array), char and logical
  % arrays go in and come back as they were, class for class; the four
  % outputs; an output set when nargout is 0; the printed line; errors with
  % the plug-in's identifier, or else the build's own.
  t = tally ();
  inner = struct ('x', 2, 'word', 'hi');
  s = struct ('a', 1.5, 'v', [1 2 3], 'flag', true, 'mask', [true false; false true], ...
              'name', 'abc', 'empty', '', 'inner', inner);
  [c, cls, numeric, fields] = echo_struct (s);
  t = tally (t, same (c, s), 'a struct comes back field for field, class for class');
  t = tally (t, isequal (fieldnames (c), fieldnames (s)), 'its fields in their order');
  t = tally (t, ischar (cls) && strcmp (cls, 'struct'), 'second output: the class as text');
  t = tally (t, islogical (numeric) && isequal (numeric, false), 'third output: logical false');
  t = tally (t, isa (fields, 'double') && isequal (fields, 7), 'fourth output: the field count');

  many = struct ('k', {1, 'two', false});
  t = tally (t, same (echo_struct (many), many), 'a 1x3 struct array');
  inputs = {'hello', [true false true], true, [1 2; 3 4], zeros(0, 3), struct()};
  classes = {'char', 'logical', 'logical', 'double', 'double', 'struct'};
  for k = 1:numel (inputs)
    [c, cls, numeric] = echo_struct (inputs{k});
    t = tally (t, same (c, inputs{k}) && strcmp (cls, classes{k}) ...
               && isequal (numeric, strcmp (classes{k}, 'double')), ...
               sprintf ('argument %d (%s) comes back as it was', k, classes{k}));
  end

  echo_struct (4);
  t = tally (t, isequal (ans, 4), 'plhs(1) set when nargout is 0 becomes ans');
  text = evalc ('echo_struct (s);');
  t = tally (t, strcmp (text, sprintf ('echo_struct: struct of 7 fields\n')), ...
             ['the printed line: ' text]);

  % The plain MEX build raises through Octave's own mexErrMsgTxt and
  % mexErrMsgIdAndTxt, which put the command's name before the message.
  prefix = '';
  if (strcmp (flavour, 'octave-mex'))
    prefix = 'echo_struct: ';
  end
  [id, message] = failure ('echo_struct (1, ''echo:chosen'')');
  t = tally (t, strcmp (id, 'echo:chosen') && ...
             strcmp (message, [prefix 'echo_struct: failed with identifier echo:chosen (42).']), ...
             ['the plug-in''s identifier: ' id ' ' message]);
  [id, message] = failure ('echo_struct ({1})');
  t = tally (t, strcmp (id, 'echo_struct:class') && ...
             strcmp (message, [prefix 'echo_struct: no copy of class cell.']), ...
             ['a cell argument: ' id ' ' message]);
  [id, message] = failure ('echo_struct (1, [])');
  own = 'conekernels:echo_struct';
  if (strcmp (flavour, 'octave-mex'))
    own = '';
  end
  t = tally (t, strcmp (id, own) && strcmp (message, [prefix 'echo_struct: failed without an identifier.']), ...
             ['no identifier: ' id ' ' message]);
  tally (t, 'check_echo_struct');
end

function ok = same (a, b)
  % Equal values of the same class and size, fields alike.
  ok = strcmp (class (a), class (b)) && isequal (size (a), size (b));
  if (ok && isstruct (a))
    names = fieldnames (a);
    ok = isequal (names, fieldnames (b));
    for i = 1:numel (a)
      for k = 1:numel (names)
        ok = ok && same (a(i).(names{k}), b(i).(names{k}));
      end
    end
  elseif (ok)
    ok = isequal (a, b);
  end
end

function [id, message] = failure (statement)
  id = 'none';
  message = 'no error';
  try
    eval ([statement ';']);
  catch err
    id = err.identifier;
    message = err.message;
  end
end
