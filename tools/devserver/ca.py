#!/usr/bin/env python3
"""Throwaway certificate authority for TLS tests, made with the openssl CLI.

    python3 tools/devserver/ca.py make DIR

writes DIR/ca.crt, DIR/ca.key, DIR/server.crt and DIR/server.key: a CA
certificate and a server certificate for "localhost" and 127.0.0.1 signed
by it.  Every call makes a new, unrelated CA.
"""

import os
import secrets
import subprocess
import sys

DAYS = "30"
SERVER_EXTENSIONS = """\
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid,issuer
"""


class CaError(RuntimeError):
    pass


def _openssl(*args):
    try:
        subprocess.run(("openssl",) + args, check=True, capture_output=True, timeout=60)
    except FileNotFoundError:
        raise CaError("the openssl command is not installed") from None
    except subprocess.CalledProcessError as exc:
        raise CaError("openssl %s failed: %s" % (args[0], exc.stderr.decode(errors="replace")))


def make_ca(directory, common_name="ZelWall Test CA"):
    """(ca.crt, ca.key) of a new self-signed CA in directory."""
    os.makedirs(directory, exist_ok=True)
    crt, key = os.path.join(directory, "ca.crt"), os.path.join(directory, "ca.key")
    # A random suffix keeps two throwaway CAs from sharing a subject name.
    subject = "/O=ZelWall Dev/CN=%s %s" % (common_name, secrets.token_hex(4))
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256",
             "-keyout", key, "-out", crt, "-days", DAYS, "-subj", subject,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             "-addext", "subjectKeyIdentifier=hash")
    return crt, key


def make_server_cert(directory, ca_crt, ca_key, name="server"):
    """(NAME.crt, NAME.key) for localhost / 127.0.0.1, signed by the CA."""
    crt = os.path.join(directory, name + ".crt")
    key = os.path.join(directory, name + ".key")
    csr = os.path.join(directory, name + ".csr")
    ext = os.path.join(directory, name + ".ext")
    with open(ext, "w") as f:
        f.write(SERVER_EXTENSIONS)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-keyout", key,
             "-out", csr, "-subj", "/O=ZelWall Dev/CN=localhost")
    _openssl("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key,
             "-set_serial", "0x" + secrets.token_hex(8), "-days", DAYS, "-sha256",
             "-extfile", ext, "-out", crt)
    for leftover in (csr, ext):
        os.remove(leftover)
    return crt, key


def make(directory):
    """Make a CA and a server certificate in directory; returns their paths."""
    ca_crt, ca_key = make_ca(directory)
    crt, key = make_server_cert(directory, ca_crt, ca_key)
    return {"ca_crt": ca_crt, "ca_key": ca_key, "server_crt": crt, "server_key": key}


def main(argv):
    if len(argv) != 2 or argv[0] != "make":
        sys.stderr.write("usage: ca.py make DIR\n")
        return 2
    try:
        paths = make(argv[1])
    except CaError as exc:
        sys.stderr.write("ca.py: %s\n" % exc)
        return 1
    for name in ("ca_crt", "server_crt", "server_key"):
        print(paths[name])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
