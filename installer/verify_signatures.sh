#!/usr/bin/env bash
# Verifies the test-signed package and the two programs inside it against the test CA,
# and that the same package fails against a CA that did not issue its certificate:
# verify_signatures.sh PACKAGE.msi CA.pem
set -euo pipefail
msi=$1 ca=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
check() {  # FILE: a valid signature chained to the test CA
  if osslsigncode verify -CAfile "$ca" -in "$1" >"$tmp/verify.log" 2>&1 &&
     grep -q '^Signature verification: ok' "$tmp/verify.log"; then
    echo "ok: $(basename "$1")"
  else
    cat "$tmp/verify.log"; echo "FAILED: $(basename "$1")"; status=1
  fi
}
check "$msi"
(cd "$tmp" && msiextract -C "$tmp/files" "$msi" >/dev/null)
for name in MirvakScr.scr mirvak.exe; do
  file=$(find "$tmp/files" -name "$name" | head -1)
  if [ -z "$file" ]; then echo "FAILED: $name is not in the package"; status=1; else check "$file"; fi
done
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/other.key" -out "$tmp/other.pem" -days 1 \
  -subj "/CN=Another CA" >/dev/null 2>&1
if osslsigncode verify -CAfile "$tmp/other.pem" -in "$msi" >"$tmp/verify.log" 2>&1 &&
   grep -q '^Signature verification: ok' "$tmp/verify.log"; then
  echo "FAILED: the package verifies against a CA that did not sign it"; status=1
fi
exit $status
