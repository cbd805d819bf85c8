// The classes the plug-ins tell apart, shared by the substitute host and the
// front ends of real hosts: every class of a real host maps to one of them.
// It depends on nothing, so a front end includes it beside its host's own
// headers.
#ifndef CONEKERNELS_SUBHOST_CLASS_ID_H
#define CONEKERNELS_SUBHOST_CLASS_ID_H

namespace subhost {

enum class ClassId { Double, Single, Int32, Logical, Char, Cell, Struct, Function };

}  // namespace subhost

#endif
