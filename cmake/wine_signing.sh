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

# make_catalog SIGNER FILE OUT.cat: a system catalog listing FILE by its
# SHA-1 hash, signed by SIGNER: a certificate trust list of one member (its
# tag the hash in hexadecimal, UTF-16LE; its member information and its
# indirect data with the digest) in an unsigned PKCS #7 message, which
# osslsigncode then signs. The hash is of the whole file, as wine 8.0's
# catalog calls compute it (Windows hashes a program's image without its
# checksum and certificate table: a catalog made here lists nothing there).
make_catalog() {
  local signer=$1 file=$2 out=$3
  local hash tag
  hash=$(openssl sha1 -binary "$file" | od -An -tx1 | tr -d ' \n')
  tag=$(printf '%s' "$hash" | tr a-f A-F | od -An -tx1 | tr -d ' \n' | sed 's/\(..\)/\100/g')
  cat > "$out.conf" <<CONF
asn1=SEQUENCE:content_info
[content_info]
type=OID:1.2.840.113549.1.7.2
content=EXPLICIT:0C,SEQUENCE:signed_data
[signed_data]
version=INTEGER:1
digests=SET:none
inner=SEQUENCE:inner_content
signers=SET:none
[none]
[inner_content]
type=OID:1.3.6.1.4.1.311.10.1
content=EXPLICIT:0C,SEQUENCE:ctl
[ctl]
usage=SEQUENCE:usage
listid=FORMAT:HEX,OCTETSTRING:$(openssl rand -hex 16)
thisupdate=UTCTIME:250101000000Z
subjectalg=SEQUENCE:subjectalg
subjects=SEQUENCE:subjects
[usage]
list=OID:1.3.6.1.4.1.311.12.1.1
[subjectalg]
member=OID:1.3.6.1.4.1.311.12.1.2
params=NULL
[subjects]
one=SEQUENCE:subject
[subject]
id=FORMAT:HEX,OCTETSTRING:$tag
attributes=SET:attributes
[attributes]
memberinfo=SEQUENCE:memberinfo_attribute
indirect=SEQUENCE:indirect_attribute
[memberinfo_attribute]
type=OID:1.3.6.1.4.1.311.12.2.2
values=SET:memberinfo_values
[memberinfo_values]
one=SEQUENCE:memberinfo
[memberinfo]
subject=BMPSTRING:{C689AAB8-8E78-11D0-8C47-00C04FC295EE}
version=INTEGER:512
[indirect_attribute]
type=OID:1.3.6.1.4.1.311.2.1.4
values=SET:indirect_values
[indirect_values]
one=SEQUENCE:indirect
[indirect]
data=SEQUENCE:pe_image
digest=SEQUENCE:digest_info
[pe_image]
type=OID:1.3.6.1.4.1.311.2.1.15
value=SEQUENCE:pe_image_data
[pe_image_data]
flags=FORMAT:HEX,BITSTRING:00
file=EXPLICIT:0C,EXPLICIT:2C,IMPLICIT:0C,BMPSTRING:<<<Obsolete>>>
[digest_info]
algorithm=SEQUENCE:sha1
digest=FORMAT:HEX,OCTETSTRING:$hash
[sha1]
oid=OID:1.3.14.3.2.26
params=NULL
CONF
  openssl asn1parse -genconf "$out.conf" -out "$out.unsigned" >/dev/null
  # A SHA-1 catalog is signed with SHA-1: its readers hash with the base
  # provider, which knows no other digest.
  rm -f "$out"
  osslsigncode sign -certs "$signer.pem" -key "$signer.key" -h sha1 -in "$out.unsigned" \
    -out "$out" >/dev/null
}
