// The Windows API without its rarely used parts and without the min and
// max macros that would break std::min, std::max and numeric_limits.
#ifndef CONEKERNELS_PORTABLE_WINDOWS_API_H
#define CONEKERNELS_PORTABLE_WINDOWS_API_H

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#endif
