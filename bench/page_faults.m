function page_faults (runs)
  % PAGE_FAULTS  Minor page faults of one call on one block of 10^7 (fresh
  % memory the call touches), against x + v, which makes one array of the
  % result's size: medians of runs calls of each, interleaved. Needs the
  % embedded oct-files on the path, and the gateways as NAME_gateway.mex
  % where they are there too (make bench: build/octave-bench).
  if (nargin < 1)
    runs = 5;
  end
  rand ('seed', 1);
  x = rand (1e7, 1) + 2;
  v = rand (1e7, 1);
  calls = {'x + v', @() x + v};
  for cmd = {'jprod', 'jquot', 'jprod_gateway', 'jquot_gateway'}
    if (exist (cmd{1}) == 3)
      f = str2func (cmd{1});
      calls(end+1, :) = {cmd{1}, @() f(x, v, 1e7)};
    end
  end
  faults = zeros (runs, rows (calls));
  for r = 1:runs
    for c = 1:rows (calls)
      before = minor_faults ();
      y = calls{c, 2} ();
      faults(r, c) = minor_faults () - before;
      clear y;
    end
  end
  med = median (faults, 1);
  printf ('Minor page faults of one call on one block of 10^7 (medians of %d):\n', runs);
  for c = 1:rows (calls)
    printf ('  %-14s %8d  %5.2f x that of x + v\n', calls{c, 1}, med(c), med(c) / med(1));
  end
end

function n = minor_faults ()
  s = fileread ('/proc/self/stat');
  fields = strsplit (s(find (s == ')', 1, 'last') + 2:end), ' ');
  n = str2double (fields{8});  % minflt, the tenth field of the line
end
