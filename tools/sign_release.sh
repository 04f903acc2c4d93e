#!/usr/bin/env bash
# Release signing for the console's self-update, with the openssl command.
#
#   tools/sign_release.sh keygen PREFIX
#       Makes an ECDSA P-256 key pair: PREFIX.key (private, PEM; keep it off
#       the repository) and PREFIX.pub.b64 (Base64 of the DER
#       SubjectPublicKeyInfo: the value of the build setting
#       ZEL_UPDATE_PUBLIC_KEY).
#   tools/sign_release.sh pubkey KEY
#       Prints the ZEL_UPDATE_PUBLIC_KEY value of a private key.
#   tools/sign_release.sh sign FILE KEY [OUT]
#       Prints (or writes to OUT) the signature the update server announces
#       for FILE: Base64 of the 64-byte r||s (big-endian) ECDSA signature over
#       the SHA-256 of the whole file.
set -euo pipefail

usage() {
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0" >&2
  exit 2
}

pubkey() {
  openssl pkey -in "$1" -pubout -outform DER | openssl base64 -A
}

# Hex digits of an unsigned integer, left-padded to 64.
pad64() {
  local hex="${1#"${1%%[!0]*}"}" # drop leading zeros
  if ((${#hex} > 64)); then
    echo "sign_release: integer longer than 32 bytes" >&2
    exit 1
  fi
  printf '%64s' "$hex" | tr ' ' 0
}

sign() {
  local file="$1" key="$2" ints hex="" format=""
  # The DER signature is SEQUENCE { INTEGER r, INTEGER s }.
  ints=$(openssl dgst -sha256 -sign "$key" -binary "$file" |
    openssl asn1parse -inform DER | sed -n 's/.*prim: *INTEGER *://p')
  if [ "$(printf '%s\n' "$ints" | wc -l)" -ne 2 ]; then
    echo "sign_release: unexpected signature from openssl" >&2
    exit 1
  fi
  while read -r value; do
    hex+=$(pad64 "$value")
  done <<<"$ints"
  local i
  for ((i = 0; i < 128; i += 2)); do
    format+="\\x${hex:i:2}"
  done
  # shellcheck disable=SC2059
  printf "$format" | openssl base64 -A
}

[ $# -ge 1 ] || usage
case "$1" in
  keygen)
    [ $# -eq 2 ] || usage
    prefix="$2"
    (umask 077 && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 \
      -pkeyopt ec_param_enc:named_curve -out "$prefix.key")
    pubkey "$prefix.key" >"$prefix.pub.b64"
    echo >>"$prefix.pub.b64"
    echo "private key: $prefix.key (keep it secret)"
    echo "public key:  $prefix.pub.b64 (ZEL_UPDATE_PUBLIC_KEY)" ;;
  pubkey)
    [ $# -eq 2 ] || usage
    pubkey "$2"
    echo ;;
  sign)
    [ $# -eq 3 ] || [ $# -eq 4 ] || usage
    [ -f "$2" ] || { echo "sign_release: no file $2" >&2; exit 1; }
    signature=$(sign "$2" "$3")
    if [ $# -eq 4 ]; then
      printf '%s\n' "$signature" >"$4"
    else
      printf '%s\n' "$signature"
    fi ;;
  *) usage ;;
esac
