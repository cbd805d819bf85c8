// OpenBLAS's thread controls, looked up once by name among the modules of
// the process (host/blas_threads.h).
#include "host/blas_threads.h"

#if defined(_WIN32)
#include "portable/windows_api.h"
// After windows.h, which it needs.
#include <tlhelp32.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <dlfcn.h>
#define CK_DLSYM 1
#endif

namespace {

typedef int (*GetCount)(void);
typedef void (*SetCount)(int);
typedef int (*Shutdown)(void);

struct Controls {
  GetCount get;
  SetCount set;
  GetCount parallel;
  Shutdown shutdown;
};

#if defined(_WIN32)
// The names from the first module of the process that exports the first
// of them: every module's exports are searched, since the BLAS's file name
// is the host's choice.
Controls lookUp() {
  Controls c = {nullptr, nullptr, nullptr, nullptr};
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return c;
  MODULEENTRY32 module;
  module.dwSize = sizeof module;
  for (BOOL more = Module32First(snapshot, &module); more; more = Module32Next(snapshot, &module)) {
    HMODULE h = module.hModule;
    FARPROC get = GetProcAddress(h, "openblas_get_num_threads");
    if (!get) continue;
    FARPROC set = GetProcAddress(h, "openblas_set_num_threads");
    if (!set) set = GetProcAddress(h, "goto_set_num_threads");
    c.get = reinterpret_cast<GetCount>(reinterpret_cast<void (*)(void)>(get));
    c.set = reinterpret_cast<SetCount>(reinterpret_cast<void (*)(void)>(set));
    c.parallel = reinterpret_cast<GetCount>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(h, "openblas_get_parallel")));
    c.shutdown = reinterpret_cast<Shutdown>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(h, "blas_thread_shutdown_")));
    break;
  }
  CloseHandle(snapshot);
  return c;
}
#elif defined(CK_DLSYM)
template <typename F>
F named(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

Controls lookUp() {
  Controls c = {named<GetCount>("openblas_get_num_threads"), nullptr, nullptr, nullptr};
  if (!c.get) return c;
  c.set = named<SetCount>("openblas_set_num_threads");
  if (!c.set) c.set = named<SetCount>("goto_set_num_threads");
  c.parallel = named<GetCount>("openblas_get_parallel");
  c.shutdown = named<Shutdown>("blas_thread_shutdown_");
  return c;
}
#else
Controls lookUp() { return Controls{nullptr, nullptr, nullptr, nullptr}; }
#endif

const Controls& controls() {
  static const Controls c = lookUp();
  return c;
}

}  // namespace

BlasThreading blasThreading() {
  const Controls& c = controls();
  BlasThreading t = {0, 0, 0};
  if (!c.get) return t;
  t.found = 1;
  t.count = c.get();
  t.parallel = c.parallel ? c.parallel() : 0;
  return t;
}

BlasThreadsSaved blasThreadsLower(int most, bool quiet) {
  BlasThreadsSaved saved = {0};
  const Controls& c = controls();
  if (!c.get) return saved;
  const int count = c.get();
  if (most > 0 && count > most && c.set) {
    c.set(most);
    saved.count = count;
  }
  // Only OpenBLAS's own pool spins; an OpenMP runtime's threads are its own.
  if (quiet && count > 1 && c.shutdown && c.parallel && c.parallel() == 1) c.shutdown();
  return saved;
}

void blasThreadsRestore(const BlasThreadsSaved& saved) {
  const Controls& c = controls();
  if (saved.count > 0 && c.set) c.set(saved.count);
}
