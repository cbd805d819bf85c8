% conekernels  MEX commands for conic interior-point methods
% Version 0.2.0 02-Jan-2027
%
% A cone vector is cut into consecutive blocks by a block structure vector
% blk; for a block x = [x0; x1] the arrow matrix is L(x) = [x0 x1'; x1 x0*I].
%   jprod             - Jordan product: y_k = L(x_k)*v_k, block by block
%   jquot             - its inverse: y_k = L(x_k)\v_k, block by block
%   neqmat            - normal-equations matrix sum_k A_k*inv(L(z_k))*L(x_k)*A_k'
%
% Block-diagonal matrices, with the diagonal blocks listed by blk:
%   hquot             - elementwise quotient A./Evsum
%   congquot          - blockwise Q_k*((Q_k'*A_k*Q_k)./E_k')*Q_k', a Lyapunov solve
%
% Solver built on coneipm, neqmat, jprod, jquot and hquot:
%   conesolve         - cone program min c'*x, A*x = b, x in K (free, linear, second-order, semidefinite)
%   socpsolve         - the same solver under its former name
%   conesolve_batch   - many cone programs at once, one worker process each (parcellfun, parfor)
%   coneipm           - its interior-point method in one compiled call
%
% Semidefinite blocks (a solver's x holds each block's matrix in column order):
%   blockeig          - eigenvectors Q and eigenvalue sums Evsum per block, for hquot and congquot
%   blockmat          - the block-diagonal matrix of such a vector
%   blockvec          - the vector of a matrix's diagonal blocks
%
% Cone programs in files (the Conic Benchmark Format, CBF):
%   read_cbf          - a CBF file as conesolve's A, b, c, K (K.r for rotated cones)
%   write_cbf         - A, b, c, K as a CBF file, read back to the bit
% Files in the SDPA sparse format (SDPLIB's), as conesolve's A, b, c, K:
%   read_sdpa         - reads one (gzip-compressed too)
%   write_sdpa        - writes one
%
% Building from source (the toolbox folder of the source tree):
%   build_conekernels - builds the MEX commands in Octave or MATLAB
