#!/usr/bin/env bash
# Signs a Windows program or installer package with osslsigncode, in place when IN and
# OUT are the same file: sign.sh IN OUT
#
# The certificate comes from the environment, never from the command line, so that no
# password shows in a build log or a process list:
#   MIRVAK_SIGN_PKCS12         a PKCS#12 file with the key and the certificate chain,
#   MIRVAK_SIGN_PASSWORD_FILE  a file holding its password (first line), or
#   MIRVAK_SIGN_PASSWORD       the password itself (handed to osslsigncode on a pipe);
# or MIRVAK_SIGN_CERT and MIRVAK_SIGN_KEY, PEM files with an unencrypted key.
#   MIRVAK_SIGN_TIMESTAMP_URL  (optional) an RFC 3161 time-stamping server.
set -euo pipefail
in=$1 out=$2
tmp=$out.signing
rm -f "$tmp"
args=(sign -h sha256 -n MirvakScr)
if [ -n "${MIRVAK_SIGN_TIMESTAMP_URL:-}" ]; then args+=(-ts "$MIRVAK_SIGN_TIMESTAMP_URL"); fi
if [ -n "${MIRVAK_SIGN_PKCS12:-}" ]; then
  args+=(-pkcs12 "$MIRVAK_SIGN_PKCS12")
  if [ -n "${MIRVAK_SIGN_PASSWORD_FILE:-}" ]; then
    osslsigncode "${args[@]}" -readpass "$MIRVAK_SIGN_PASSWORD_FILE" -in "$in" -out "$tmp" >/dev/null
  elif [ -n "${MIRVAK_SIGN_PASSWORD:-}" ]; then
    printf '%s\n' "$MIRVAK_SIGN_PASSWORD" | osslsigncode "${args[@]}" -readpass /dev/stdin -in "$in" -out "$tmp" >/dev/null
  else
    osslsigncode "${args[@]}" -in "$in" -out "$tmp" >/dev/null
  fi
elif [ -n "${MIRVAK_SIGN_CERT:-}" ] && [ -n "${MIRVAK_SIGN_KEY:-}" ]; then
  osslsigncode "${args[@]}" -certs "$MIRVAK_SIGN_CERT" -key "$MIRVAK_SIGN_KEY" -in "$in" -out "$tmp" >/dev/null
else
  echo "sign.sh: no certificate (MIRVAK_SIGN_PKCS12, or MIRVAK_SIGN_CERT and MIRVAK_SIGN_KEY)" >&2
  exit 1
fi
mv -f "$tmp" "$out"
echo "signed $(basename "$out")"
