#!/usr/bin/env bash
# Authenticode signing of a Windows file in place, with osslsigncode.
#
#   tools/sign_code.sh FILE        signs FILE (SHA-256), time-stamped when a
#                                  time-stamp server is configured
#   tools/sign_code.sh --configured
#                                  exits 0 when a certificate is configured
#
# Configuration (environment):
#   ZEL_SIGN_PKCS12          the code-signing certificate with its key (.pfx/.p12)
#   ZEL_SIGN_CERT, ZEL_SIGN_KEY
#                            or the certificate (chain) and its key as separate
#                            PEM or DER files
#   ZEL_SIGN_PASSWORD_FILE   a file holding the password of the key or .pfx
#   ZEL_SIGN_PASSWORD        or the password itself (never printed; handed to
#                            osslsigncode through a private file, not its
#                            command line)
#   ZEL_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (optional)
#   ZEL_SIGN_DESCRIPTION     the signed description (default the program's name)
set -euo pipefail

configured() {
  [ -n "${ZEL_SIGN_PKCS12:-}" ] || { [ -n "${ZEL_SIGN_CERT:-}" ] && [ -n "${ZEL_SIGN_KEY:-}" ]; }
}

if [ "${1:-}" = "--configured" ]; then
  configured
  exit
fi
[ $# -eq 1 ] || { echo "usage: tools/sign_code.sh FILE | --configured" >&2; exit 2; }
file="$1"
[ -f "$file" ] || { echo "sign_code: no file $file" >&2; exit 1; }
configured || { echo "sign_code: no code-signing certificate configured" >&2; exit 1; }
command -v osslsigncode >/dev/null || { echo "sign_code: osslsigncode is missing" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"

args=(sign -h sha256 -n "${ZEL_SIGN_DESCRIPTION:-泽澜墙 ZelWall 主控台}")
if [ -n "${ZEL_SIGN_PKCS12:-}" ]; then
  [ -f "$ZEL_SIGN_PKCS12" ] || { echo "sign_code: no file $ZEL_SIGN_PKCS12 (ZEL_SIGN_PKCS12)" >&2; exit 1; }
  args+=(-pkcs12 "$ZEL_SIGN_PKCS12")
else
  for f in "$ZEL_SIGN_CERT" "$ZEL_SIGN_KEY"; do
    [ -f "$f" ] || { echo "sign_code: no file $f (ZEL_SIGN_CERT/ZEL_SIGN_KEY)" >&2; exit 1; }
  done
  args+=(-certs "$ZEL_SIGN_CERT" -key "$ZEL_SIGN_KEY")
fi
if [ -n "${ZEL_SIGN_PASSWORD_FILE:-}" ]; then
  [ -f "$ZEL_SIGN_PASSWORD_FILE" ] || {
    echo "sign_code: no file $ZEL_SIGN_PASSWORD_FILE (ZEL_SIGN_PASSWORD_FILE)" >&2
    exit 1
  }
  args+=(-readpass "$ZEL_SIGN_PASSWORD_FILE")
elif [ -n "${ZEL_SIGN_PASSWORD:-}" ]; then
  (umask 077 && printf '%s' "$ZEL_SIGN_PASSWORD" >"$work/pass")
  args+=(-readpass "$work/pass")
fi
if [ -n "${ZEL_SIGN_TIMESTAMP_URL:-}" ]; then
  args+=(-ts "$ZEL_SIGN_TIMESTAMP_URL")
fi

# osslsigncode writes a new file; the signed copy replaces the original only
# when signing succeeded.
if ! osslsigncode "${args[@]}" -in "$file" -out "$work/signed" >"$work/log" 2>&1; then
  cat "$work/log" >&2
  echo "sign_code: signing $file failed" >&2
  exit 1
fi
cat "$work/signed" >"$file"
echo "sign_code: signed $(basename "$file")${ZEL_SIGN_TIMESTAMP_URL:+ (time-stamped)}"
