#!/usr/bin/env bash
# Makes the signed samples of the Windows signature tests: two throwaway
# certificate authorities (the tests trust the first only), a code-signing
# certificate of each, and copies of a sample program: unsigned, signed,
# signed by the untrusted authority, and signed then changed.
#   sign_for_wine.sh OUT_DIR SAMPLE.exe
set -euo pipefail
out=$1
sample=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/wine_signing.sh"
mkdir -p "$out"
cd "$out"
make_ca trusted-ca "Quorvane Test Root"
make_ca other-ca "Quorvane Untrusted Root"
make_signer signer trusted-ca "Marrowind Inc."
make_signer stranger other-ca "Marrowind Inc."
cp "$sample" unsigned.exe
sign_program signer "$sample" signed.exe
sign_program stranger "$sample" untrusted.exe
# One byte of the program's code changes after signing.
cp signed.exe tampered.exe
offset=$(( $(stat -c %s "$sample") / 2 ))
byte=$(od -An -tu1 -j "$offset" -N1 tampered.exe | tr -d ' ')
printf "\\$(printf '%03o' $(( byte ^ 1 )))" | dd of=tampered.exe bs=1 seek="$offset" conv=notrunc 2>/dev/null
