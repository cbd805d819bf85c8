// Marks functions internal to the neqmat plug-in: not exported to the host
// process.
#ifndef CONEKERNELS_NORMAL_NEQMAT_LOCAL_H
#define CONEKERNELS_NORMAL_NEQMAT_LOCAL_H

#include "portable/portable.h"

#define CK_NORMAL_LOCAL CK_LOCAL

#endif
