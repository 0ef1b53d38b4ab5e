#!/usr/bin/env bash
# Makes the signed samples of the Windows signature tests: two throwaway
# certificate authorities (the tests trust the first only), a code-signing
# certificate of each, and copies of a sample program: unsigned, signed,
# signed by the untrusted authority, and signed then changed.
#   sign_for_wine.sh OUT_DIR SAMPLE.exe
set -euo pipefail
out=$1
sample=$(realpath "$2")
mkdir -p "$out"
cd "$out"
make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$1.key" -out "$1.pem" 2>/dev/null
  openssl x509 -in "$1.pem" -outform DER -out "$1.der"
}
make_signer() {
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$3" -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 3650 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
make_ca trusted-ca "Quorvane Test Root"
make_ca other-ca "Quorvane Untrusted Root"
make_signer signer trusted-ca "Marrowind Inc."
make_signer stranger other-ca "Marrowind Inc."
cp "$sample" unsigned.exe
osslsigncode sign -certs signer.pem -key signer.key -h sha256 -in "$sample" -out signed.exe >/dev/null
osslsigncode sign -certs stranger.pem -key stranger.key -h sha256 -in "$sample" \
  -out untrusted.exe >/dev/null
# One byte of the program's code changes after signing.
cp signed.exe tampered.exe
offset=$(( $(stat -c %s "$sample") / 2 ))
byte=$(od -An -tu1 -j "$offset" -N1 tampered.exe | tr -d ' ')
printf "\\$(printf '%03o' $(( byte ^ 1 )))" | dd of=tampered.exe bs=1 seek="$offset" conv=notrunc 2>/dev/null
