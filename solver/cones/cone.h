// One kind of cone behind one interface: a Cone object holds every block
// of its kind, on the consecutive entries offset() .. offset()+size()-1 of
// the method's vectors, and its Nesterov-Todd scaling W at the current
// point (W*z = W'\x = lambda, the scaled point). Every vector argument
// points at the cone's first entry. Adding a kind of cone is a file that
// implements this class and a line in cone_set.cpp.
#ifndef CONEKERNELS_SOLVER_CONES_CONE_H
#define CONEKERNELS_SOLVER_CONES_CONE_H

#include <stdint.h>

#include <vector>

namespace conesolver {

struct Problem;

// The products with the scaling: W, W', inv(W)', and W'*W.
enum class Product { W, Wt, WinvT, W2 };

// Entries of a cone's part of the KKT matrix (Cone::kktBlock), by their
// indices: the cone's entries 0 .. size()-1, its extra rows size()
// onwards, and the rows of A, written row(i).
struct KktBlock {
  std::vector<int64_t> i, j;
  std::vector<double> x;
  std::vector<signed char> extra;  // per extra row: the sign of its pivot
  static int64_t row(int64_t r) { return -1 - r; }
  void clear() {
    i.clear();
    j.clear();
    x.clear();
    extra.clear();
  }
  void add(int64_t a, int64_t b, double v) {
    i.push_back(a);
    j.push_back(b);
    x.push_back(v);
  }
};

class Cone {
 public:
  Cone(int64_t offset, int64_t size) : offset_(offset), size_(size) {}
  virtual ~Cone() = default;
  int64_t offset() const { return offset_; }
  int64_t size() const { return size_; }

  // The kind's name, its number of blocks and its degree (the number of
  // eigenvalues of a point: entries, cones, block orders).
  virtual const char* name() const = 0;
  virtual int64_t blocks() const = 0;
  virtual double degree() const = 0;
  // Free variables: their dual slack is zero and they have no
  // complementarity (their W'*W is a large weight).
  virtual bool isFree() const { return false; }

  // u = u + t*e, e the unit point.
  virtual void addUnit(double t, double* u) const = 0;
  // The least t with u + t*e on the boundary or inside: minus u's least
  // eigenvalue (-Inf when the cone has none).
  virtual double boundaryShift(const double* u) const = 0;

  // W = I, and the scaling of interior x and z (false when either is not
  // inside).
  virtual void setUnitScaling() = 0;
  virtual bool setScaling(const double* x, const double* z) = 0;
  // out = op(W)*u; out may be u.
  virtual void apply(Product how, const double* u, double* out) const = 0;
  // lambda = W*z for the z of the scaling, exact where the kind knows it.
  virtual void scaledPoint(const double* z, double* lambda) const = 0;

  // Jordan products: w = u o v; w = lambda o v for the scaled point
  // lambda; w with lambda o w = v.
  virtual void product(const double* u, const double* v, double* w) const = 0;
  virtual void lambdaProduct(const double* lambda, const double* v, double* w) const = 0;
  virtual void quotient(const double* lambda, const double* v, double* w) const = 0;

  // The largest a with x + a*dx and z + a*dz in the cone (Inf if none),
  // for the x and z of the scaling; or a little less that a factorization
  // showed to be inside (semidefinite blocks: within 2 %, and at most 1e6
  // where any step is inside).
  virtual double maxStep(const double* x, const double* dx, const double* z,
                         const double* dz) const = 0;

  // The cone's part of the normal matrix A*W'*W*A' (A the working A with
  // columns offset() onwards): either out = A_k*W' (m x size, A_k's columns
  // dense, leading dimensions lda and ldo), which the backend multiplies
  // out with the other cones' (denseColumns() true), or added to the lower
  // triangle of M (m x m) directly.
  virtual bool denseColumns() const { return true; }
  virtual void timesWt(const double* Ak, int64_t m, int64_t lda, double* out, int64_t ldo) const;
  virtual void addNormal(const Problem& P, double* M) const;
  // Called once before the iterations with the working problem.
  virtual void analyse(const Problem& P);

  // The cone's part of the sparse KKT matrix [-I, W*A'; A*W', 0] of the
  // unknowns (inv(W)'*u, v), the block of u's entries -I, A's columns
  // scaled by W' (free variables unscaled, their block 0). Where W makes
  // A*W' dense over many rows (a large second-order block) its entries
  // stay unscaled instead, with the block -inv(W'*W) as a diagonal plus
  // low rank whose terms each take an extra row of their own. The entries
  // (each position once, either triangle) are appended to out in an order
  // and pattern that depend on A's pattern and the sizes alone.
  virtual void kktBlock(const Problem& P, KktBlock& out) const = 0;
  // The cone's part of the right side for r (W*r where scaled), and of u
  // from the solution t (W'*t where scaled).
  virtual void kktRight(const double* r, double* out) const = 0;
  virtual void kktBack(const double* t, double* u) const = 0;

 private:
  int64_t offset_, size_;
};

}  // namespace conesolver

#endif
