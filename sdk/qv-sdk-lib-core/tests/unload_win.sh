#!/usr/bin/env bash
# A Windows host frees qv_sdk_lib_core.dll after a sign-in and keeps running:
# the stand-in account server (a host program) serves on 127.0.0.1, the host
# runs under wine (WINEPREFIX as the caller set it).
#
#   unload_win.sh WINE HOST_EXE DLL STAND_IN_ACCOUNT_SERVER
#
# Wine's root store is the host's bundle of CA certificates, read by each
# process and never written: the host runs in a mount namespace of its own
# in which that bundle also holds the server's CA. Nothing outside it changes.
set -euo pipefail
wine=$1 host=$2 dll=$3 server=$4
bundle=/etc/ssl/certs/ca-certificates.crt
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/in"
"$server" <"$work/in" >"$work/out" 2>"$work/err" &
server_pid=$!
exec 4>"$work/in"  # the server serves until its input ends
for _ in $(seq 600); do
  if grep -q '^ready ' "$work/out" 2>/dev/null || ! kill -0 "$server_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
token=$(awk '$1 == "token" { print $3; exit }' "$work/out")
ca=$(awk '$1 == "ready" { print $3; exit }' "$work/out")
if [ -z "$token" ] || [ -z "$ca" ]; then
  echo "the stand-in account server did not start:" >&2
  cat "$work/out" "$work/err" >&2
  exit 1
fi
cat "$bundle" "$ca" >"$work/roots.crt"

unshare_args=(--mount)
if [ "$(id -u)" -ne 0 ]; then unshare_args+=(--map-root-user); fi
# Without a mount namespace of its own the test cannot trust the server's CA
# without changing the machine: it is skipped (exit 77), saying why.
if ! unshare "${unshare_args[@]}" true 2>/dev/null; then
  echo "skipped: this machine gives no mount namespace (unshare ${unshare_args[*]}), which the" \
       "test needs to add the stand-in's CA to wine's roots without changing the machine"
  exit 77
fi
status=0
said=$(unshare "${unshare_args[@]}" bash -c \
  'mount --bind "$1" "$2" && exec "$3" "$4" "$5" "$6"' _ \
  "$work/roots.crt" "$bundle" "$wine" "$host" "$dll" "$token") || status=$?
printf '%s\n' "$said"
exec 4>&-
wait "$server_pid" || { echo "the stand-in account server failed" >&2; status=1; }
server_pid=""
if [ "$status" != 0 ]; then
  echo "the host exited with $status" >&2
  exit 1
fi
case "$said" in
  *"freed before any call, still loaded"*"init_client answered 0: "*"freed, still loaded, still running"*) ;;
  *) echo "the host did not sign in, free the library and run on" >&2; exit 1 ;;
esac
echo "the host signed in, freed the library and ran on"
