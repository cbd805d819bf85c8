// The yardsticks of bench/neqmat_threads.m, as a MEX file built with the
// commands' flags (no fused multiply-add) and vectors (the widest the
// processor runs, chosen as neqmat chooses its tile loops):
//   s = neqmat_rates ('sum', X, T)
//       the sum of X's values (the stored ones of a sparse X) by T
//       threads, each one contiguous part of them, read once in storage
//       order (the streaming rate: the caller times the call)
//   r = neqmat_rates ('arith', T, seconds)
//       multiplications and additions a second on T threads, in equal
//       numbers, independent of each other (each thread runs for about
//       the given seconds)
//   n = neqmat_rates ('blas', what[, count])
//       OpenBLAS's thread controls, found in the process as
//       host/blas_threads.cpp finds them, returning the count before:
//       'count' only reads it, 'set' sets it to count, 'end' ends its
//       pool's threads (blas_thread_shutdown_); -1 where they are missing
//       (bench/blas_idle.m)
#include <math.h>
#include <string.h>

#include <chrono>
#include <thread>
#include <vector>

#include "mex.h"
#include "portable/portable.h"
#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace {

template <typename V>
inline void splat(V& v, double d) {
  double t[sizeof(V) / sizeof(double)];
  for (size_t l = 0; l < sizeof(V) / sizeof(double); ++l) t[l] = d;
  memcpy(&v, t, sizeof v);
}

template <typename V>
inline double lanesSum(const V& v) {
  double t[sizeof(V) / sizeof(double)], s = 0.0;
  memcpy(t, &v, sizeof v);
  for (size_t l = 0; l < sizeof(V) / sizeof(double); ++l) s += t[l];
  return s;
}

// The sum of x[0] ... x[n - 1] in four vector partial sums.
template <typename V>
CK_ALWAYS_INLINE double sumOf(const double* x, int64_t n) {
  const int64_t L = (int64_t)(sizeof(V) / sizeof(double));
  V s0, s1, s2, s3;
  splat(s0, 0.0);
  s1 = s2 = s3 = s0;
  int64_t i = 0;
  for (; i + 4 * L <= n; i += 4 * L) {
    V a, b, c, d;
    memcpy(&a, x + i, sizeof a);
    memcpy(&b, x + i + L, sizeof b);
    memcpy(&c, x + i + 2 * L, sizeof c);
    memcpy(&d, x + i + 3 * L, sizeof d);
    s0 = s0 + a;
    s1 = s1 + b;
    s2 = s2 + c;
    s3 = s3 + d;
  }
  double s = lanesSum(s0) + lanesSum(s1) + lanesSum(s2) + lanesSum(s3);
  for (; i < n; ++i) s += x[i];
  return s;
}

template <typename V>
CK_ALWAYS_INLINE void step(V& m, V& a, const V& f, const V& g) {
  m = m * f;
  a = a + g;
}

// Independent chains of multiplications and of additions, `rounds` times,
// C of each (at most 12), in named variables so that they stay in
// registers; returns something of every chain, so that none is left out.
template <typename V, int C>
CK_ALWAYS_INLINE double arithmetic(int64_t rounds) {
  V f, g, m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11;
  splat(f, 1.0 + 1e-12);
  splat(g, 1e-12);
  splat(m0, 1.0);
  m1 = m0 + g;
  m2 = m1 + g;
  m3 = m2 + g;
  m4 = m3 + g;
  m5 = m4 + g;
  m6 = m5 + g;
  m7 = m6 + g;
  m8 = m7 + g;
  m9 = m8 + g;
  m10 = m9 + g;
  m11 = m10 + g;
  V a0 = m0, a1 = m1, a2 = m2, a3 = m3, a4 = m4, a5 = m5;
  V a6 = m6, a7 = m7, a8 = m8, a9 = m9, a10 = m10, a11 = m11;
  for (int64_t r = 0; r < rounds; ++r) {
    if (C > 0) step(m0, a0, f, g);
    if (C > 1) step(m1, a1, f, g);
    if (C > 2) step(m2, a2, f, g);
    if (C > 3) step(m3, a3, f, g);
    if (C > 4) step(m4, a4, f, g);
    if (C > 5) step(m5, a5, f, g);
    if (C > 6) step(m6, a6, f, g);
    if (C > 7) step(m7, a7, f, g);
    if (C > 8) step(m8, a8, f, g);
    if (C > 9) step(m9, a9, f, g);
    if (C > 10) step(m10, a10, f, g);
    if (C > 11) step(m11, a11, f, g);
  }
  const V all[] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11,
                   a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11};
  double s = 0.0;
  for (const V& v : all) s += lanesSum(v);
  return s;
}

#if defined(CK_VECTORS)
double genericSum(const double* x, int64_t n) { return sumOf<CkDouble4>(x, n); }
double genericArithmetic(int64_t rounds) { return arithmetic<CkDouble4, 8>(rounds); }
const int64_t kGenericLanes = 4, kGenericChains = 8;
#else
double genericSum(const double* x, int64_t n) { return sumOf<double>(x, n); }
double genericArithmetic(int64_t rounds) { return arithmetic<double, 8>(rounds); }
const int64_t kGenericLanes = 1, kGenericChains = 8;
#endif
#if defined(CK_TARGETS)
CK_TARGET_AVX2 double avx2Sum(const double* x, int64_t n) { return sumOf<CkDouble4>(x, n); }
CK_TARGET_AVX2 double avx2Arithmetic(int64_t rounds) { return arithmetic<CkDouble4, 8>(rounds); }
CK_TARGET_AVX512 double avx512Sum(const double* x, int64_t n) { return sumOf<CkDouble8>(x, n); }
CK_TARGET_AVX512 double avx512Arithmetic(int64_t rounds) {
  return arithmetic<CkDouble8, 12>(rounds);
}
#endif

struct Kernels {
  double (*sum)(const double*, int64_t);
  double (*arith)(int64_t);
  int64_t opsPerRound;  // multiplications and additions of one round
};

Kernels widest() {
#if defined(CK_TARGETS)
  if (CK_CPU_AVX512()) return Kernels{avx512Sum, avx512Arithmetic, 2 * 12 * 8};
  if (CK_CPU_AVX2()) return Kernels{avx2Sum, avx2Arithmetic, 2 * 8 * 4};
#endif
  return Kernels{genericSum, genericArithmetic, 2 * kGenericChains * kGenericLanes};
}

int64_t threadsArgument(const mxArray* a) {
  const double t = mxGetScalar(a);
  if (!(t >= 1 && t <= 256)) mexErrMsgTxt("neqmat_rates: threads must be 1 to 256.");
  return (int64_t)t;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  (void)nlhs;
  char what[16] = "";
  if (nrhs < 1 || mxGetString(prhs[0], what, sizeof what) != 0)
    mexErrMsgTxt("neqmat_rates: the first argument is 'sum' or 'arith'.");
  const Kernels k = widest();
  if (strcmp(what, "sum") == 0 && nrhs == 3 && mxIsDouble(prhs[1])) {
    const double* x = mxGetPr(prhs[1]);
    const int64_t n = mxIsSparse(prhs[1]) ? (int64_t)mxGetJc(prhs[1])[mxGetN(prhs[1])]
                                          : (int64_t)mxGetNumberOfElements(prhs[1]);
    const int64_t T = threadsArgument(prhs[2]);
    std::vector<double> parts((size_t)T, 0.0);
    std::vector<std::thread> helpers;
    for (int64_t t = 1; t < T; ++t)
      helpers.emplace_back(
          [&, t] { parts[(size_t)t] = k.sum(x + n * t / T, n * (t + 1) / T - n * t / T); });
    parts[0] = k.sum(x, n / T);
    for (std::thread& h : helpers) h.join();
    double s = 0.0;
    for (double p : parts) s += p;
    plhs[0] = mxCreateDoubleScalar(s);
    return;
  }
  if (strcmp(what, "arith") == 0 && nrhs == 3) {
    const int64_t T = threadsArgument(prhs[1]);
    const double seconds = mxGetScalar(prhs[2]);
    // Rounds for the time asked, from a short trial on this thread.
    typedef std::chrono::steady_clock clock;
    int64_t rounds = 1 << 16;
    for (;;) {
      const clock::time_point t0 = clock::now();
      volatile double sink = k.arith(rounds);
      (void)sink;
      const double e = std::chrono::duration<double>(clock::now() - t0).count();
      if (e >= 0.01 || rounds > ((int64_t)1 << 40)) {
        rounds = (int64_t)((double)rounds * seconds / (e > 0 ? e : 1e-9)) + 1;
        break;
      }
      rounds *= 4;
    }
    std::vector<double> elapsed((size_t)T, 0.0);
    std::vector<std::thread> helpers;
    auto run = [&](int64_t t) {
      const clock::time_point t0 = clock::now();
      volatile double sink = k.arith(rounds);
      (void)sink;
      elapsed[(size_t)t] = std::chrono::duration<double>(clock::now() - t0).count();
    };
    for (int64_t t = 1; t < T; ++t) helpers.emplace_back(run, t);
    run(0);
    for (std::thread& h : helpers) h.join();
    double slowest = 0.0;
    for (double e : elapsed) slowest = e > slowest ? e : slowest;
    plhs[0] = mxCreateDoubleScalar((double)T * (double)rounds * (double)k.opsPerRound / slowest);
    return;
  }
  if (strcmp(what, "blas") == 0 && (nrhs == 2 || nrhs == 3)) {
    char how[16] = "";
    mxGetString(prhs[1], how, sizeof how);
    double r = -1;
#if defined(__linux__)
    typedef int (*Get)(void);
    typedef void (*Set)(int);
    Get get = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    Set set = reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    Get end = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "blas_thread_shutdown_"));
    if (get && set && end) {
      r = get();
      if (strcmp(how, "set") == 0 && nrhs == 3) set((int)mxGetScalar(prhs[2]));
      if (strcmp(how, "end") == 0) end();
    }
#endif
    plhs[0] = mxCreateDoubleScalar(r);
    return;
  }
  mexErrMsgTxt(
      "neqmat_rates: call as neqmat_rates ('sum', X, T), ('arith', T, s) or ('blas', what).");
}
