function s = load_average ()
  % The machine's load averages over 1, 5 and 15 minutes, '-' when
  % /proc/loadavg cannot be read.
  s = '-';
  fid = fopen ('/proc/loadavg', 'r');
  if (fid >= 0)
    s = fgetl (fid);
    fclose (fid);
    parts = strsplit (strtrim (s), ' ');
    s = strjoin (parts(1:3), ' ');
  end
end
