function t = timed (f, least)
  % Seconds of one call of f, repeated until at least least seconds (20 ms
  % by default) have passed.
  if (nargin < 2)
    least = 0.02;
  end
  n = 0;
  t0 = tic ();
  do
    r = f ();  % one output, as the commands require
    n++;
    e = toc (t0);
  until (e >= least)
  t = e / n;
end
