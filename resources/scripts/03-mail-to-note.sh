#!/bin/sh
# Action script "03-mail-to-note". Its action reaches Mail.app, which Linux does not have: the
# action palette shows it greyed out with the reason and the runner never starts it.
# Should it be started anyway, it fails the way the runner understands.
echo "03-mail-to-note: execution error: Mail.app is not available on Linux. (-609)" >&2
exit 1
