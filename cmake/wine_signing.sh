# Shell functions of the Windows signature tests (sourced): throwaway
# certificate authorities and code-signing certificates made with the host's
# openssl, and programs signed with osslsigncode.

# make_ca NAME SUBJECT_CN: NAME.key, NAME.pem and NAME.der (for the wine
# prefix's root store).
make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$1.key" -out "$1.pem" 2>/dev/null
  openssl x509 -in "$1.pem" -outform DER -out "$1.der"
}

# make_signer NAME CA SUBJECT_CN: a code-signing certificate issued by CA.
make_signer() {
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$3" -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 3650 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}

# sign_program SIGNER IN OUT
sign_program() {
  rm -f "$3"
  osslsigncode sign -certs "$1.pem" -key "$1.key" -h sha256 -in "$2" -out "$3" >/dev/null
}
