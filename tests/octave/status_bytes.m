function bytes = status_bytes (field)
  % The figure of field ('VmRSS', 'VmSize', 'VmHWM', ...) in
  % /proc/self/status, in bytes (Linux only).
  status = fileread ('/proc/self/status');
  kb = regexp (status, [field ':\s*(\d+)\s*kB'], 'tokens', 'once');
  bytes = str2double (kb{1}) * 1024;
end
