function s = table_entry (kind, v, w)
  % The text of one entry of the benchmarks' tables ('-' where there is
  % no figure):
  %   'seconds'     a time v, in us, ms or s;
  %   'ratio'       v with two decimals;
  %   'geomean'     the geometric mean of the finite positive entries of v;
  %   'difference'  the relative difference of objectives v and w ('0',
  %                 or 'differ' when only one is finite or they are
  %                 infinite of other signs);
  %   'objective'   v with 9 significant digits.
  switch (kind)
    case 'seconds'
      if (~isfinite (v))
        s = '-';
      elseif (v < 1e-3)
        s = sprintf ('%.0f us', 1e6 * v);
      elseif (v < 1)
        s = sprintf ('%.1f ms', 1000 * v);
      else
        s = sprintf ('%.2f s', v);
      end
    case 'ratio'
      s = '-';
      if (isfinite (v))
        s = sprintf ('%.2f', v);
      end
    case 'geomean'
      v = v(isfinite (v) & v > 0);
      s = '-';
      if (~isempty (v))
        s = sprintf ('%.2f', exp (mean (log (v))));
      end
    case 'difference'
      if (~isfinite (v) || ~isfinite (w))
        if (isequal (v, w))
          s = '-';
        else
          s = 'differ';
        end
      elseif (v == w)
        s = '0';
      else
        s = sprintf ('%.1e', abs (v - w) / max (abs (v), abs (w)));
      end
    case 'objective'
      s = '-';
      if (~isnan (v))
        s = sprintf ('%.9g', v);
      end
  end
end
