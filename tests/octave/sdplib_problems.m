function P = sdplib_problems ()
  % The 42 problems of SDPLIB 1.2 in ../shared/sdplib (README.md there):
  % name, m, n (the sum of the block orders), SDPLIB's optimal value as
  % stated (value, NaN for the infeasible ones), the status conesolve
  % should give on read_sdpa's form (SDPLIB's primal infeasible is
  % conesolve's 'dual infeasible') and tol, the larger of 1e-6 and the
  % stated value's precision (half a unit of its last digit), relative.
  % conesolve's info.pobj at the optimum is -value.
  T = {
       'arch0', 174, 335, '5.66517e-01', 'solved';
       'arch2', 174, 335, '6.71515e-01', 'solved';
       'control1', 21, 15, '1.778463e+01', 'solved';
       'control2', 66, 30, '8.300000e+00', 'solved';
       'control3', 136, 45, '1.363327e+01', 'solved';
       'control4', 231, 60, '1.979423e+01', 'solved';
       'gpp100', 101, 100, '-4.49435e+01', 'solved';
       'gpp124-1', 125, 124, '-7.3431e+00', 'solved';
       'gpp124-2', 125, 124, '-4.68623e+01', 'solved';
       'hinf1', 13, 14, '2.0326e+00', 'solved';
       'hinf2', 13, 16, '1.0967e+01', 'solved';
       'hinf3', 13, 16, '5.69e+01', 'solved';
       'hinf4', 13, 16, '2.74764e+02', 'solved';
       'hinf5', 13, 16, '3.63e+02', 'solved';
       'hinf6', 13, 16, '4.490e+02', 'solved';
       'infd1', 10, 30, 'NaN', 'primal infeasible';
       'infd2', 10, 30, 'NaN', 'primal infeasible';
       'infp1', 10, 30, 'NaN', 'dual infeasible';
       'infp2', 10, 30, 'NaN', 'dual infeasible';
       'mcp100', 100, 100, '2.261574e+02', 'solved';
       'mcp124-1', 124, 124, '1.419905e+02', 'solved';
       'mcp124-2', 124, 124, '2.698802e+02', 'solved';
       'mcp124-3', 124, 124, '4.677501e+02', 'solved';
       'mcp124-4', 124, 124, '8.644119e+02', 'solved';
       'mcp250-1', 250, 250, '3.172643e+02', 'solved';
       'mcp250-2', 250, 250, '5.319301e+02', 'solved';
       'mcp500-1', 500, 500, '5.981485e+02', 'solved';
       'qap5', 136, 26, '-4.360e+02', 'solved';
       'qap6', 229, 37, '-3.8144e+02', 'solved';
       'qap7', 358, 50, '-4.25e+02', 'solved';
       'ss30', 132, 426, '2.02395e+01', 'solved';
       'theta1', 104, 50, '2.300000e+01', 'solved';
       'theta2', 498, 100, '3.287917e+01', 'solved';
       'theta3', 1106, 150, '4.216698e+01', 'solved';
       'truss1', 6, 13, '-8.999996e+00', 'solved';
       'truss2', 58, 133, '-1.233804e+02', 'solved';
       'truss3', 27, 31, '-9.109996e+00', 'solved';
       'truss4', 12, 19, '-9.009996e+00', 'solved';
       'truss5', 208, 331, '-1.326357e+02', 'solved';
       'truss6', 172, 451, '-9.01001e+02', 'solved';
       'truss7', 86, 301, '-9.00001e+02', 'solved';
       'truss8', 496, 628, '-1.331146e+02', 'solved'
      };
  P = struct ('name', T(:, 1), 'm', T(:, 2), 'n', T(:, 3), 'value', NaN, ...
              'status', T(:, 5), 'tol', 1e-6);
  for k = 1:numel (P)
    text = T{k, 4};
    P(k).value = str2double (text);
    digits = regexp (text, '^-?(\d)\.?(\d*)e([-+]\d+)$', 'tokens', 'once');
    if (~isempty (digits))
      unit = 10 ^ (str2double (digits{3}) - numel (digits{2}));
      P(k).tol = max (1e-6, unit / 2 / abs (P(k).value));
    end
  end
end
