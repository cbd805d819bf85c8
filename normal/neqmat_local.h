// Marks functions internal to the neqmat plug-in: not exported to the host
// process.
#ifndef CONEKERNELS_NORMAL_NEQMAT_LOCAL_H
#define CONEKERNELS_NORMAL_NEQMAT_LOCAL_H

#if defined(__GNUC__)
#define CK_NORMAL_LOCAL __attribute__((visibility("hidden")))
#else
#define CK_NORMAL_LOCAL
#endif

#endif
