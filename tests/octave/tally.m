function t = tally (t, ok, what)
  % The one count of an Octave test script's checks:
  %   t = tally ()              a new count
  %   t = tally (t, ok, what)   counts one check, printing FAIL and what when
  %                             ok is false; ok = [] counts it as skipped
  %   tally (t, name)           prints the counts and raises name's error
  %                             when a check failed
  if (nargin == 0)
    t = struct ('passed', 0, 'failed', 0, 'skipped', 0);
  elseif (nargin == 2)
    skipped = '';
    if (t.skipped > 0)
      skipped = sprintf (", %d skipped", t.skipped);
    end
    printf ("%d passed, %d failed%s\n", t.passed, t.failed, skipped);
    if (t.failed > 0)
      error ("%s: %d of %d checks failed", ok, t.failed, t.passed + t.failed);
    end
  elseif (isempty (ok))
    t.skipped += 1;
  elseif (ok)
    t.passed += 1;
  else
    t.failed += 1;
    printf ("FAIL %s\n", what);
  end
end
