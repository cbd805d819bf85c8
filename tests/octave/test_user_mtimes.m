function test_user_mtimes (~, flavour)
  % A user's own mtimes.m (and ctranspose.m) on the path, returning results
  % of the wrong kind: [], a sparse, a single or a wrongly shaped array. The
  % plain MEX files ask the host for their products, so they get these and
  % must fail with their own message; the embedded builds make their
  % products themselves and must give the right result. Afterwards the
  % session computes correctly.
  t = tally ();
  calls = {
    'jprod',    @() jprod([3; 1; 2], [1; 2; 3], 3), [11; 7; 11];
    'jquot',    @() jquot([2; 1; 1], [4; 3; 3], 3), [1; 1; 1];
    'neqmat',   @() neqmat([1 2 0; 0 1 3], [5 2; 2 10], [3; 1; 2], [2; 1; 1], 3), [7 3; 5.5 13];
    'congquot', @() congquot(sparse([6 0; 0 8]), speye(2), sparse([2 0; 0 4]), [1 1]), ...
                sparse([3 0; 0 2]);
  };
  wrong = {'[]', 'sparse(1)', 'single(a) * single(b)', 'zeros(7, 3)'};
  dir = tempname ();
  mkdir (dir);
  cleanup = onCleanup (@() remove (dir));
  for w = 1:numel (wrong)
    for f = {'mtimes', 'ctranspose'}
      fid = fopen (fullfile (dir, [f{1} '.m']), 'w');
      fprintf (fid, 'function c = %s (a, b)\n  c = %s;\nend\n', f{1}, wrong{w});
      fclose (fid);
    end
    warning ('off', 'Octave:shadowed-function', 'local');
    addpath (dir);
    rehash ();
    for c = 1:rows (calls)
      what = sprintf ('%s with mtimes returning %s', calls{c, 1}, wrong{w});
      try
        result = calls{c, 2} ();
        if (strcmp (flavour, 'octave-mex'))
          t = tally (t, false, [what ': no error']);
        else
          t = tally (t, isequal (result, calls{c, 3}), ...
                                    [what ': wrong result']);
        end
      catch err
        expected = strcmp (flavour, 'octave-mex') ...
                   && ! isempty (regexp (err.message, ...
                        [calls{c, 1} ': host (product|transpose) returned a result of the wrong kind\.$'], ...
                        'once'));
        t = tally (t, expected, [what ': ' err.message]);
      end
    end
    rmpath (dir);
    clear mtimes ctranspose;
    rehash ();
  end
  for c = 1:rows (calls)
    t = tally (t, isequal (calls{c, 2} (), calls{c, 3}), ...
                              [calls{c, 1} ' after the user''s functions are gone']);
  end
  tally (t, "test_user_mtimes");
end

function remove (dir)
  confirm_recursive_rmdir (false, 'local');
  rmdir (dir, 's');
end
