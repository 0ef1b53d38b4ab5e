#!/usr/bin/env bash
# Makes the signed samples of the Windows signature tests: two throwaway
# certificate authorities (the tests trust the first only), a code-signing
# certificate of each, and copies of a sample program: unsigned, signed,
# signed by the untrusted authority, signed then changed, and two listed in
# catalogs that each signer signed (catalogued.exe in test.cat,
# untrusted-catalogued.exe in untrusted.cat).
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
# Two more unsigned copies, each set apart by a byte after its end, listed
# in a catalog of each authority's signer.
cp "$sample" catalogued.exe
printf '\0' >> catalogued.exe
make_catalog signer catalogued.exe test.cat
cp "$sample" untrusted-catalogued.exe
printf '\1' >> untrusted-catalogued.exe
make_catalog stranger untrusted-catalogued.exe untrusted.cat
