#!/bin/sh
# Action script "04-safari-clipper". Its action reaches Safari, which Linux does not have: the
# action palette shows it greyed out with the reason and the runner never starts it.
# Should it be started anyway, it fails the way the runner understands.
echo "04-safari-clipper: execution error: Safari is not available on Linux. (-609)" >&2
exit 1
