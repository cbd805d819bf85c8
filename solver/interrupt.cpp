/*
 * Polls the installed callback until it first answers true, then repeats that answer without
 * asking again.
 */
#include "solver/interrupt.h"

namespace conesolver {
namespace {

InterruptPoll current = nullptr;
bool seen = false;

}  // namespace

void setInterruptPoll(InterruptPoll poll) {
  current = poll;
  seen = false;
}

bool interrupted() {
  if (!seen && current && current()) seen = true;
  return seen;
}

}  // namespace conesolver
