#!/bin/sh
# Runs a script under the Windows Node.js in wine: run_node_win.sh WINE NODE
# SCRIPT ARGS... That Node.js cannot write to a pipe it inherits from wine, so
# its output goes to a file first and is shown once it has ended.
wine=$1 node=$2
shift 2
out=$(mktemp)
"$wine" "$node" "$@" </dev/null >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
exit $status
