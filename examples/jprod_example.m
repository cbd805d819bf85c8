% A first look at jprod: the Jordan product of two cone vectors, block by block.
here = fileparts (mfilename ('fullpath'));
addpath (fullfile (here, '..', 'build', 'octave'));
x = [3; 1; 2; 2; 5];
v = [1; 2; 3; 4; 1];
blk = [3 2];
y = jprod (x, v, blk);
% Block by block: y_k = [x0 x1'; x1 x0*I] * v_k.
expected = [[3 1 2; 1 3 0; 2 0 3] * v(1:3); [2 5; 5 2] * v(4:5)];
printf ('x = %s\nv = %s\nblk = %s\njprod(x, v, blk) = %s\n', mat2str (x'), mat2str (v'), ...
        mat2str (blk), mat2str (y'));
if (! isequal (y, expected))
  error ('jprod_example: result differs from the arrow-matrix products');
end
printf ('matches the arrow-matrix products: PASS\n');
