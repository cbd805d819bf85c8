// Ctrl-C: the host's question whether the solve should stop, asked between
// the long steps of an iteration. Set by the command for one call (the
// host runs one command at a time); once it has said yes, the answer
// stays yes until the call ends.
#ifndef CONEKERNELS_SOLVER_INTERRUPT_H
#define CONEKERNELS_SOLVER_INTERRUPT_H

namespace conesolver {

typedef bool (*InterruptPoll)();

// Installs the poll (null for none) and forgets an earlier yes.
void setInterruptPoll(InterruptPoll poll);
bool interrupted();

}  // namespace conesolver

#endif
