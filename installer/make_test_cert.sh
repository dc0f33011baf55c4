#!/usr/bin/env bash
# Makes a throw-away code-signing certificate in DIR, for showing and testing the signing
# step when no real certificate is given: make_test_cert.sh DIR
#   ca.pem         a self-signed test CA (what osslsigncode verify is given as -CAfile)
#   signer.p12     a code-signing key and certificate issued by it, and the CA
#   password.txt   signer.p12's random password (readable by its owner only)
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
umask 077
[ -f signer.p12 ] && [ -f ca.pem ] && [ -f password.txt ] && exit 0
openssl rand -hex 16 > password.txt
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 -sha256 \
  -subj "/CN=MirvakScr test CA (not trusted)" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
  -subj "/CN=MirvakScr test signer (not trusted)" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -sha256 \
  -extfile signer.ext -out signer.pem 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 \
  -passout file:password.txt
rm -f signer.key signer.csr ca.key ca.srl signer.ext
