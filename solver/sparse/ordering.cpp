// An approximate-minimum-degree order on the quotient graph.
//
// Eliminating a variable p joins its neighbours into a clique; the graph
// keeps that clique as one node, the element p, with its variable list
// Lp, instead of its edges. A variable is then adjacent to some elements
// (E_i) and some variables (A_i), and its degree is the weight of the
// union of A_i and the lists of E_i. Elements that p touches lie inside
// Lp and are absorbed into it. The union is not formed: the degree is
// bounded by
//   d_i <= |A_i| + |Lp \ i| + sum over e in E_i, e != p, of |Le \ Lp|
// (and by the old degree plus |Lp \ i|, and by the variables left), with
// |Le \ Lp| found for every element at once by subtracting from |Le| the
// weight of each variable of Lp that it holds. An element with
// |Le \ Lp| = 0 lies inside Lp and is absorbed too. A variable of Lp left
// with no neighbour outside Lp is eliminated with p (mass elimination);
// variables of Lp with the same elements and variables are merged into
// one weighted supervariable (found by a hash of their lists). Rows with
// more than max(16, 10 sqrt(n)) entries are left out and ordered last.
//
// All lists live in one pool: a variable's elements first, then its
// variables; an element's variables. Pruning works in place (a variable
// of Lp always loses p or an absorbed element, which makes room for p);
// each new element's list goes to the pool's end, and the pool is
// compacted, or grown, when that end is full.
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "solver/sparse/ldl.h"

namespace conesolver {
namespace sparse {

namespace {

enum State : unsigned char { kVariable, kElement, kGone, kDense };

uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

class Graph {
 public:
  explicit Graph(const Upper& a);
  void order(std::vector<int64_t>& perm);

 private:
  void insert(int64_t i, int64_t d) {
    degree_[i] = d;
    prev_[i] = -1;
    next_[i] = head_[d];
    if (head_[d] >= 0) prev_[head_[d]] = i;
    head_[d] = i;
    if (d < minDegree_) minDegree_ = d;
  }
  void remove(int64_t i) {
    if (prev_[i] >= 0)
      next_[prev_[i]] = next_[i];
    else
      head_[degree_[i]] = next_[i];
    if (next_[i] >= 0) prev_[next_[i]] = prev_[i];
  }
  // Variable j (with its members) joins i's chain, to be ordered with it.
  void absorbVariable(int64_t i, int64_t j) {
    nv_[i] += nv_[j];
    nv_[j] = 0;
    state_[j] = kGone;
    len_[j] = elen_[j] = 0;
    memberNext_[memberTail_[i]] = j;
    memberTail_[i] = memberTail_[j];
  }
  // Room for count more entries at the pool's end.
  void reserve(int64_t count);
  void eliminate(int64_t p);

  int64_t n_;
  // Node i's list is pool_[start_[i] .. start_[i]+len_[i]-1], a
  // variable's first elen_[i] entries its elements.
  std::vector<int64_t> pool_, start_, len_, elen_;
  int64_t used_ = 0;
  std::vector<State> state_;
  std::vector<int64_t> nv_, esize_, degree_, head_, next_, prev_;
  std::vector<int64_t> memberNext_, memberTail_, pivots_;
  std::vector<int64_t> inPivot_, wMark_, w_, same_, partial_;
  std::vector<uint64_t> hash_;
  std::vector<int64_t> lp_;
  int64_t minDegree_ = 0, left_ = 0, stamp_ = 0;
};

Graph::Graph(const Upper& a) : n_(a.n) {
  const int64_t n = n_;
  // The symmetric pattern without the diagonal, each list without repeats.
  len_.assign(n, 0);
  for (int64_t j = 0; j < n; ++j)
    for (int64_t q = a.p[j]; q < a.p[j + 1]; ++q) {
      const int64_t i = a.i[q];
      if (i < 0 || i >= j) continue;
      ++len_[i];
      ++len_[j];
    }
  start_.assign(n, 0);
  int64_t total = 0;
  for (int64_t j = 0; j < n; ++j) {
    start_[j] = total;
    total += len_[j];
  }
  pool_.assign(total + total / 4 + n + 64, 0);
  std::fill(len_.begin(), len_.end(), 0);
  for (int64_t j = 0; j < n; ++j)
    for (int64_t q = a.p[j]; q < a.p[j + 1]; ++q) {
      const int64_t i = a.i[q];
      if (i < 0 || i >= j) continue;
      pool_[start_[i] + len_[i]++] = j;
      pool_[start_[j] + len_[j]++] = i;
    }
  used_ = total;
  elen_.assign(n, 0);
  std::vector<int64_t>& seen = same_;
  seen.assign(n, -1);
  for (int64_t j = 0; j < n; ++j) {
    int64_t* v = &pool_[start_[j]];
    int64_t kept = 0;
    for (int64_t k = 0; k < len_[j]; ++k)
      if (seen[v[k]] != j) {
        seen[v[k]] = j;
        v[kept++] = v[k];
      }
    len_[j] = kept;
  }
  std::fill(seen.begin(), seen.end(), -1);
  state_.assign(n, kVariable);
  nv_.assign(n, 1);
  esize_.assign(n, 0);
  degree_.assign(n, 0);
  head_.assign(n + 1, -1);
  next_.assign(n, -1);
  prev_.assign(n, -1);
  memberNext_.assign(n, -1);
  memberTail_.resize(n);
  for (int64_t i = 0; i < n; ++i) memberTail_[i] = i;
  inPivot_.assign(n, -1);
  wMark_.assign(n, -1);
  w_.assign(n, 0);
  partial_.assign(n, 0);
  hash_.assign(n, 0);

  // Dense rows out; their edges dropped from the others' lists.
  const int64_t dense = std::max<int64_t>(16, (int64_t)(10.0 * sqrt((double)n)));
  bool anyDense = false;
  for (int64_t i = 0; i < n; ++i)
    if (len_[i] > dense) {
      state_[i] = kDense;
      anyDense = true;
    }
  for (int64_t i = 0; i < n; ++i) {
    if (state_[i] == kDense) {
      len_[i] = 0;
      continue;
    }
    if (anyDense) {
      int64_t* v = &pool_[start_[i]];
      int64_t kept = 0;
      for (int64_t k = 0; k < len_[i]; ++k)
        if (state_[v[k]] != kDense) v[kept++] = v[k];
      len_[i] = kept;
    }
    ++left_;
  }
  minDegree_ = n;
  for (int64_t i = n - 1; i >= 0; --i)
    if (state_[i] == kVariable) insert(i, len_[i]);
}

void Graph::reserve(int64_t count) {
  if (used_ + count <= (int64_t)pool_.size()) return;
  // Compact: the live lists moved down in the order they lie.
  std::vector<int64_t> live;
  for (int64_t i = 0; i < n_; ++i)
    if ((state_[i] == kVariable || state_[i] == kElement) && len_[i] > 0) live.push_back(i);
  std::sort(live.begin(), live.end(), [&](int64_t x, int64_t y) { return start_[x] < start_[y]; });
  int64_t at = 0;
  for (int64_t i : live) {
    std::copy(pool_.begin() + start_[i], pool_.begin() + start_[i] + len_[i], pool_.begin() + at);
    start_[i] = at;
    at += len_[i];
  }
  used_ = at;
  if (used_ + count > (int64_t)pool_.size() * 3 / 4 + 1)
    pool_.resize(std::max<int64_t>(2 * (int64_t)pool_.size(), used_ + 2 * count));
}

void Graph::eliminate(int64_t p) {
  const int64_t mark = ++stamp_;
  // Lp: the variables of p's elements and p's own, each once. The
  // elements are absorbed into p.
  lp_.clear();
  inPivot_[p] = mark;
  const int64_t* pl = &pool_[start_[p]];
  for (int64_t k = 0; k < elen_[p]; ++k) {
    const int64_t e = pl[k];
    if (state_[e] != kElement) continue;
    const int64_t* el = &pool_[start_[e]];
    for (int64_t t = 0; t < len_[e]; ++t) {
      const int64_t i = el[t];
      if (state_[i] == kVariable && inPivot_[i] != mark) {
        inPivot_[i] = mark;
        lp_.push_back(i);
      }
    }
    state_[e] = kGone;
    len_[e] = 0;
  }
  for (int64_t k = elen_[p]; k < len_[p]; ++k) {
    const int64_t i = pl[k];
    if (state_[i] == kVariable && inPivot_[i] != mark) {
      inPivot_[i] = mark;
      lp_.push_back(i);
    }
  }
  len_[p] = elen_[p] = 0;
  state_[p] = kElement;
  left_ -= nv_[p];
  int64_t size = 0;
  for (int64_t i : lp_) {
    size += nv_[i];
    remove(i);
  }

  // |Le \ Lp| for every element beside p that a variable of Lp touches.
  for (int64_t i : lp_) {
    const int64_t* il = &pool_[start_[i]];
    for (int64_t k = 0; k < elen_[i]; ++k) {
      const int64_t e = il[k];
      if (state_[e] != kElement) continue;
      if (wMark_[e] != mark) {
        wMark_[e] = mark;
        w_[e] = esize_[e];
      }
      w_[e] -= nv_[i];
    }
  }

  // Each variable's lists pruned, its degree outside Lp, its hash; those
  // with nothing outside Lp go with p.
  int64_t kept = 0;
  for (int64_t i : lp_) {
    int64_t outside = 0;
    uint64_t h = 0;
    int64_t* il = &pool_[start_[i]];
    int64_t ke = 0;
    for (int64_t k = 0; k < elen_[i]; ++k) {
      const int64_t e = il[k];
      if (state_[e] != kElement || e == p) continue;
      if (w_[e] == 0) {  // inside Lp
        state_[e] = kGone;
        len_[e] = 0;
        continue;
      }
      outside += w_[e];
      h += mix((uint64_t)e);
      il[ke++] = e;
    }
    int64_t kv = ke;
    for (int64_t k = elen_[i]; k < len_[i]; ++k) {
      const int64_t j = il[k];
      if (state_[j] != kVariable || inPivot_[j] == mark) continue;
      outside += nv_[j];
      h += mix((uint64_t)j);
      il[kv++] = j;
    }
    if (outside == 0) {
      size -= nv_[i];
      left_ -= nv_[i];
      absorbVariable(p, i);
      continue;
    }
    // p joins the elements: the first variable moves to the end.
    if (kv == len_[i]) {  // no room (not expected): the list moves to the end
      reserve(kv + 1);
      std::copy(pool_.begin() + start_[i], pool_.begin() + start_[i] + kv, pool_.begin() + used_);
      start_[i] = used_;
      used_ += kv + 1;
      il = &pool_[start_[i]];
    }
    il[kv] = il[ke];
    il[ke] = p;
    elen_[i] = ke + 1;
    len_[i] = kv + 1;
    partial_[i] = outside;
    hash_[i] = h;
    lp_[kept++] = i;
  }
  lp_.resize(kept);

  // Supervariables: equal hashes compared list by list.
  std::sort(lp_.begin(), lp_.end(), [&](int64_t a, int64_t b) {
    return hash_[a] != hash_[b] ? hash_[a] < hash_[b] : a < b;
  });
  for (size_t s = 0; s < lp_.size();) {
    size_t t = s + 1;
    while (t < lp_.size() && hash_[lp_[t]] == hash_[lp_[s]]) ++t;
    for (size_t u = s; u + 1 < t; ++u) {
      const int64_t i = lp_[u];
      if (state_[i] != kVariable) continue;
      const int64_t tag = ++stamp_;
      const int64_t* il = &pool_[start_[i]];
      for (int64_t k = 0; k < len_[i]; ++k) same_[il[k]] = tag;
      for (size_t v = u + 1; v < t; ++v) {
        const int64_t j = lp_[v];
        if (state_[j] != kVariable || len_[j] != len_[i] || elen_[j] != elen_[i]) continue;
        const int64_t* jl = &pool_[start_[j]];
        bool equal = true;
        for (int64_t k = 0; k < len_[j] && equal; ++k) equal = same_[jl[k]] == tag;
        if (equal) absorbVariable(i, j);
      }
    }
    s = t;
  }

  // The new degrees; p's list keeps the variables left.
  int64_t alive = 0;
  for (int64_t i : lp_)
    if (state_[i] == kVariable) ++alive;
  reserve(alive);
  start_[p] = used_;
  for (int64_t i : lp_) {
    if (state_[i] != kVariable) continue;
    const int64_t rest = size - nv_[i];
    int64_t d = std::min(degree_[i] + rest, partial_[i] + rest);
    d = std::min(d, left_ - nv_[i]);
    insert(i, std::max<int64_t>(d, 0));
    pool_[used_++] = i;
  }
  len_[p] = used_ - start_[p];
  esize_[p] = size;
  pivots_.push_back(p);
}

void Graph::order(std::vector<int64_t>& perm) {
  while (left_ > 0) {
    while (head_[minDegree_] < 0) ++minDegree_;
    const int64_t p = head_[minDegree_];
    remove(p);
    eliminate(p);
  }
  perm.clear();
  perm.reserve(n_);
  for (int64_t p : pivots_)
    for (int64_t i = p; i >= 0; i = memberNext_[i]) perm.push_back(i);
  for (int64_t i = 0; i < n_; ++i)
    if (state_[i] == kDense) perm.push_back(i);
}

}  // namespace

void minimumDegreeOrder(const Upper& a, std::vector<int64_t>& perm) {
  try {
    perm.clear();
    if (a.n <= 0 || (int64_t)a.p.size() != a.n + 1 || a.p[a.n] != (int64_t)a.i.size()) return;
    Graph g(a);
    g.order(perm);
  } catch (const std::bad_alloc&) {
    perm.clear();
  } catch (const std::length_error&) {
    perm.clear();
  }
}

}  // namespace sparse
}  // namespace conesolver
