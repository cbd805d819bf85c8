function [passed, failed] = tally (ok, passed, failed, what)
  % Counts one check, printing what failed.
  if (ok)
    passed += 1;
  else
    failed += 1;
    printf ("FAIL %s\n", what);
  end
end
