// Setting and removing an environment variable of the test process, each
// platform's way (Windows has no setenv). The plug-ins read the variable
// with getenv from the same C runtime.
#ifndef CONEKERNELS_TESTS_ENVIRONMENT_H
#define CONEKERNELS_TESTS_ENVIRONMENT_H

#include <stdlib.h>

namespace environment {

inline void set(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);  // an empty value removes it
#else
  setenv(name, value, 1);
#endif
}

inline void remove(const char* name) {
#if defined(_WIN32)
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace environment

#endif
