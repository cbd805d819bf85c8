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
    memberNext_[memberTail_[i]] = j;
    memberTail_[i] = memberTail_[j];
    release(j);
  }
  void release(int64_t i) {
    std::vector<int64_t>().swap(elems_[i]);
    std::vector<int64_t>().swap(vars_[i]);
  }
  void eliminate(int64_t p);

  int64_t n_;
  // A variable's elements and variables; an element's variables in vars_.
  std::vector<std::vector<int64_t>> elems_, vars_;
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
  std::vector<int64_t> count(n, 0);
  for (int64_t j = 0; j < n; ++j)
    for (int64_t q = a.p[j]; q < a.p[j + 1]; ++q) {
      const int64_t i = a.i[q];
      if (i < 0 || i >= j) continue;
      ++count[i];
      ++count[j];
    }
  vars_.resize(n);
  elems_.resize(n);
  for (int64_t j = 0; j < n; ++j) vars_[j].reserve(count[j]);
  std::vector<int64_t> seen(n, -1);
  for (int64_t j = 0; j < n; ++j)
    for (int64_t q = a.p[j]; q < a.p[j + 1]; ++q) {
      const int64_t i = a.i[q];
      if (i < 0 || i >= j) continue;
      vars_[i].push_back(j);
      vars_[j].push_back(i);
    }
  for (int64_t j = 0; j < n; ++j) {
    std::vector<int64_t>& v = vars_[j];
    int64_t kept = 0;
    for (int64_t i : v)
      if (seen[i] != j) {
        seen[i] = j;
        v[kept++] = i;
      }
    v.resize(kept);
  }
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
  same_.assign(n, -1);
  partial_.assign(n, 0);
  hash_.assign(n, 0);

  // Dense rows out; their edges dropped from the others' lists.
  const int64_t dense = std::max<int64_t>(16, (int64_t)(10.0 * sqrt((double)n)));
  bool anyDense = false;
  for (int64_t i = 0; i < n; ++i)
    if ((int64_t)vars_[i].size() > dense) {
      state_[i] = kDense;
      anyDense = true;
    }
  for (int64_t i = 0; i < n; ++i) {
    if (state_[i] == kDense) {
      std::vector<int64_t>().swap(vars_[i]);
      continue;
    }
    if (anyDense) {
      std::vector<int64_t>& v = vars_[i];
      v.erase(std::remove_if(v.begin(), v.end(), [&](int64_t j) { return state_[j] == kDense; }),
              v.end());
    }
    ++left_;
  }
  minDegree_ = n;
  for (int64_t i = n - 1; i >= 0; --i)
    if (state_[i] == kVariable) insert(i, (int64_t)vars_[i].size());
}

void Graph::eliminate(int64_t p) {
  const int64_t mark = ++stamp_;
  // Lp: the variables of p's elements and p's own, each once. The
  // elements are absorbed into p.
  lp_.clear();
  inPivot_[p] = mark;
  for (int64_t e : elems_[p]) {
    if (state_[e] != kElement) continue;
    for (int64_t i : vars_[e])
      if (state_[i] == kVariable && inPivot_[i] != mark) {
        inPivot_[i] = mark;
        lp_.push_back(i);
      }
    state_[e] = kGone;
    release(e);
  }
  for (int64_t i : vars_[p])
    if (state_[i] == kVariable && inPivot_[i] != mark) {
      inPivot_[i] = mark;
      lp_.push_back(i);
    }
  release(p);
  state_[p] = kElement;
  left_ -= nv_[p];
  int64_t size = 0;
  for (int64_t i : lp_) {
    size += nv_[i];
    remove(i);
  }

  // |Le \ Lp| for every element beside p that a variable of Lp touches.
  for (int64_t i : lp_)
    for (int64_t e : elems_[i]) {
      if (state_[e] != kElement) continue;
      if (wMark_[e] != mark) {
        wMark_[e] = mark;
        w_[e] = esize_[e];
      }
      w_[e] -= nv_[i];
    }

  // Each variable's lists pruned, its degree outside Lp, its hash; those
  // with nothing outside Lp go with p.
  int64_t kept = 0;
  for (int64_t i : lp_) {
    int64_t outside = 0;
    uint64_t h = 0;
    std::vector<int64_t>& el = elems_[i];
    int64_t k = 0;
    for (int64_t e : el) {
      if (state_[e] != kElement || e == p) continue;
      if (w_[e] == 0) {  // inside Lp
        state_[e] = kGone;
        release(e);
        continue;
      }
      outside += w_[e];
      h += mix((uint64_t)e);
      el[k++] = e;
    }
    el.resize(k);
    el.push_back(p);
    std::vector<int64_t>& va = vars_[i];
    k = 0;
    for (int64_t j : va) {
      if (state_[j] != kVariable || inPivot_[j] == mark) continue;
      outside += nv_[j];
      h += mix((uint64_t)j);
      va[k++] = j;
    }
    va.resize(k);
    if (outside == 0) {
      size -= nv_[i];
      left_ -= nv_[i];
      absorbVariable(p, i);
      continue;
    }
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
      for (int64_t e : elems_[i]) same_[e] = tag;
      for (int64_t j : vars_[i]) same_[j] = tag;
      for (size_t v = u + 1; v < t; ++v) {
        const int64_t j = lp_[v];
        if (state_[j] != kVariable || elems_[j].size() != elems_[i].size() ||
            vars_[j].size() != vars_[i].size())
          continue;
        bool equal = true;
        for (int64_t e : elems_[j]) equal = equal && same_[e] == tag;
        for (int64_t x : vars_[j]) equal = equal && same_[x] == tag;
        if (equal) absorbVariable(i, j);
      }
    }
    s = t;
  }

  // The new degrees; p's list keeps the variables left.
  std::vector<int64_t>& list = vars_[p];
  for (int64_t i : lp_) {
    if (state_[i] != kVariable) continue;
    const int64_t rest = size - nv_[i];
    int64_t d = std::min(degree_[i] + rest, partial_[i] + rest);
    d = std::min(d, left_ - nv_[i]);
    insert(i, std::max<int64_t>(d, 0));
    list.push_back(i);
  }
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
    if (a.n <= 0 || (int64_t)a.p.size() != a.n + 1) return;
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
