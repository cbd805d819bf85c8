// A plain minimum-degree order for comparisons: the elimination graph
// itself, each pivot's neighbours joined into a clique, exact degrees, no
// supervariables and no dense-row rule; the lowest index among equal
// degrees. Its time grows with the factor's work, so it is for tests and
// benchmarks only.
#ifndef CONEKERNELS_TESTS_SUPPORT_PLAIN_MINIMUM_DEGREE_H
#define CONEKERNELS_TESTS_SUPPORT_PLAIN_MINIMUM_DEGREE_H

#include <stdint.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "solver/sparse/ldl.h"

inline std::vector<int64_t> plainMinimumDegree(const conesolver::sparse::Upper& a) {
  const int64_t n = a.n;
  std::vector<std::vector<int64_t>> adj(n);
  for (int64_t j = 0; j < n; ++j)
    for (int64_t q = a.p[j]; q < a.p[j + 1]; ++q)
      if (a.i[q] != j) {
        adj[a.i[q]].push_back(j);
        adj[j].push_back(a.i[q]);
      }
  std::set<std::pair<int64_t, int64_t>> queue;
  for (int64_t j = 0; j < n; ++j) {
    std::sort(adj[j].begin(), adj[j].end());
    adj[j].erase(std::unique(adj[j].begin(), adj[j].end()), adj[j].end());
    queue.insert({(int64_t)adj[j].size(), j});
  }
  std::vector<int64_t> perm, joined;
  while (!queue.empty()) {
    const int64_t p = queue.begin()->second;
    queue.erase(queue.begin());
    perm.push_back(p);
    const std::vector<int64_t> clique = std::move(adj[p]);
    adj[p].clear();
    for (int64_t u : clique) {
      std::vector<int64_t>& au = adj[u];
      queue.erase({(int64_t)au.size(), u});
      au.erase(std::lower_bound(au.begin(), au.end(), p));
      joined.clear();
      std::set_union(au.begin(), au.end(), clique.begin(), clique.end(),
                     std::back_inserter(joined));
      joined.erase(std::lower_bound(joined.begin(), joined.end(), u));
      au.swap(joined);
      queue.insert({(int64_t)au.size(), u});
    }
  }
  return perm;
}

#endif
