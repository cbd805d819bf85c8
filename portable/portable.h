// What differs between compilers and platforms, in one place: attributes,
// vector types, prefetch hints, exports and function versions. Everything
// here has a plain branch in standard C++17 that gives the same results to
// the bit (the vector types do per lane what the plain ones do per value;
// the attributes and hints change no result; as everywhere in the tests,
// any NaN counts as the same as any other, since which operand's sign a NaN
// takes is the processor's choice); a compiler without GCC's
// extensions (MSVC) takes it, and CONEKERNELS_PORTABLE forces it on any
// compiler, so that the plain branches are built and tested on Linux too.
// The exports are not extensions but each platform's way of naming what a
// module offers, and keep their platform's form in either branch.
// It depends on nothing, so that the substitute host, the front ends and the
// plug-ins all take it from here.
#ifndef CONEKERNELS_PORTABLE_PORTABLE_H
#define CONEKERNELS_PORTABLE_PORTABLE_H

#if (defined(__GNUC__) || defined(__clang__)) && !defined(CONEKERNELS_PORTABLE)
#define CK_GNU_EXTENSIONS 1
#endif

// __builtin_mul_overflow(a, b, &product) is there (portable/overflow.h).
#if !defined(CK_GNU_EXTENSIONS)
#elif defined(__has_builtin)
#if __has_builtin(__builtin_mul_overflow)
#define CK_HAVE_BUILTIN_MUL_OVERFLOW 1
#endif
#elif defined(__GNUC__) && __GNUC__ >= 5
#define CK_HAVE_BUILTIN_MUL_OVERFLOW 1
#endif

// Inlining and placement: CK_NOINLINE and CK_COLD for rare paths kept out
// of the hot code, CK_ALWAYS_INLINE (with inline) for small kernels.
#if defined(CK_GNU_EXTENSIONS)
#define CK_NOINLINE __attribute__((noinline))
#define CK_COLD __attribute__((cold))
#define CK_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER) && !defined(CONEKERNELS_PORTABLE)
#define CK_NOINLINE __declspec(noinline)
#define CK_COLD
#define CK_ALWAYS_INLINE __forceinline
#else
#define CK_NOINLINE
#define CK_COLD
#define CK_ALWAYS_INLINE inline
#endif

// printf-style argument checks of a function whose format is argument f
// and whose values start at argument v (not on Windows, where which printf
// the checks would take for the C library's depends on its headers).
#if defined(CK_GNU_EXTENSIONS) && !defined(_WIN32)
#define CK_PRINTF(f, v) __attribute__((format(printf, f, v)))
#else
#define CK_PRINTF(f, v)
#endif

// A hint that the line at address p will be read soon (CK_PREFETCH_NEAR:
// into the nearest cache).
#if defined(CK_GNU_EXTENSIONS)
#define CK_PREFETCH(p) __builtin_prefetch((p), 0, 1)
#define CK_PREFETCH_NEAR(p) __builtin_prefetch((p), 0, 3)
#else
#define CK_PREFETCH(p) ((void)(p))
#define CK_PREFETCH_NEAR(p) ((void)(p))
#endif

// A function built twice, for generic x86-64 and for AVX2, the version
// chosen when the module is loaded (GCC on GNU/Linux: it needs the loader's
// indirect functions).
#if defined(CK_GNU_EXTENSIONS) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define CK_MULTIVERSION __attribute__((target_clones("avx2", "default")))
#else
#define CK_MULTIVERSION
#endif

// Functions built for one instruction set each and chosen at run time by
// the caller (the same compilers and platforms as CK_MULTIVERSION), where
// the versions differ in more than the instructions (in the width of their
// vectors): CK_TARGET_AVX2 and CK_TARGET_AVX512 mark them, CK_CPU_AVX2 and
// CK_CPU_AVX512 say whether the processor and the system run them.
#if defined(CK_GNU_EXTENSIONS) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define CK_TARGETS 1
#define CK_TARGET_AVX2 __attribute__((target("avx2")))
#define CK_TARGET_AVX512 __attribute__((target("avx512f")))
#define CK_CPU_AVX2() (__builtin_cpu_init(), __builtin_cpu_supports("avx2"))
#define CK_CPU_AVX512() (__builtin_cpu_init(), __builtin_cpu_supports("avx512f"))
#endif

// N doubles operated on lane by lane: +, -, * and += on two such values,
// [] for a lane, built from N values in braces or copied with memcpy.
// CK_VECTORS says that they are the compiler's vector types (loops that
// take four values at a time are worth it then).
#if defined(CK_GNU_EXTENSIONS)
#define CK_VECTORS 1
typedef double CkDouble2 __attribute__((vector_size(16)));
typedef double CkDouble4 __attribute__((vector_size(32)));
typedef double CkDouble8 __attribute__((vector_size(64)));
#else
template <int N>
struct CkLanes {
  double lane[N];
  double operator[](int i) const { return lane[i]; }
  friend CkLanes operator+(const CkLanes& a, const CkLanes& b) {
    CkLanes r;
    for (int i = 0; i < N; ++i) r.lane[i] = a.lane[i] + b.lane[i];
    return r;
  }
  friend CkLanes operator-(const CkLanes& a, const CkLanes& b) {
    CkLanes r;
    for (int i = 0; i < N; ++i) r.lane[i] = a.lane[i] - b.lane[i];
    return r;
  }
  friend CkLanes operator*(const CkLanes& a, const CkLanes& b) {
    CkLanes r;
    for (int i = 0; i < N; ++i) r.lane[i] = a.lane[i] * b.lane[i];
    return r;
  }
  CkLanes& operator+=(const CkLanes& b) {
    for (int i = 0; i < N; ++i) lane[i] = lane[i] + b.lane[i];
    return *this;
  }
};
typedef CkLanes<2> CkDouble2;
typedef CkLanes<4> CkDouble4;
typedef CkLanes<8> CkDouble8;
#endif

// Exports of a module. CK_EXPORT marks what a module offers its host (a
// plug-in's mexFunction, the substitute host's library functions when it is
// built); CK_IMPORT what a module takes from a library of the substitute
// host's; CK_LOCAL what stays inside a module (ELF: hidden; Windows
// exports only what is marked anyway).
#if defined(_WIN32)
#define CK_EXPORT __declspec(dllexport)
#define CK_IMPORT __declspec(dllimport)
#define CK_LOCAL
#elif defined(__GNUC__) || defined(__clang__)
#define CK_EXPORT __attribute__((visibility("default")))
#define CK_IMPORT
#define CK_LOCAL __attribute__((visibility("hidden")))
#else
#define CK_EXPORT
#define CK_IMPORT
#define CK_LOCAL
#endif

#endif
