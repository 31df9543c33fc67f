#!/bin/sh
# Action script "07-todo-bridge". Its action reaches Reminders.app, which Linux does not have: the
# action palette shows it greyed out with the reason and the runner never starts it.
# Should it be started anyway, it fails the way the runner understands.
echo "07-todo-bridge: execution error: Reminders.app is not available on Linux. (-609)" >&2
exit 1
