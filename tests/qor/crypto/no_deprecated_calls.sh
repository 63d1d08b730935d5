#!/bin/sh
# Fails when the library's objects call OpenSSL's deprecated RSA_* or AES_* functions:
# only the EVP and encoder interfaces of OpenSSL 3 are used.
set -e
symbols=$(nm -u "$1")
[ -n "$symbols" ] || { echo "nm listed nothing for $1"; exit 1; }
if printf '%s\n' "$symbols" | grep -E ' U (RSA|AES)_'; then
  echo "deprecated OpenSSL calls in $1"
  exit 1
fi
