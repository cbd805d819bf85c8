#!/bin/bash
# octave-cli without its exit-time noise line ("ignoring const
# execution_exception& while preparing to exit"); the exit status is kept.
octave-cli --no-gui --no-window-system -q "$@" 2> >(grep -v "ignoring const execution_exception" >&2)
status=$?
wait
exit $status
