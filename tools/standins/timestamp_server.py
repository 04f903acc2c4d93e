#!/usr/bin/env python3
"""A stand-in RFC 3161 time-stamp server for the release tests.

    timestamp_server.py --dir DIR [--port-file FILE] [--lifetime SECONDS]

Makes a throwaway time-stamping authority in DIR (tsa.key, tsa.crt: a
self-signed certificate for time stamping only) and answers every POST of a
time-stamp query (application/timestamp-query) on 127.0.0.1 with a reply
signed by it, made by `openssl ts -reply`. Writes the chosen port to FILE
once it listens; ends after SECONDS (default 600) or on SIGTERM.
"""

import argparse
import http.server
import os
import subprocess
import tempfile
import threading

CONFIG = """\
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {dir}/serial
crypto_device = builtin
signer_cert = {dir}/tsa.crt
certs = {dir}/tsa.crt
signer_key = {dir}/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def make_authority(folder):
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "2", "-nodes",
         "-keyout", os.path.join(folder, "tsa.key"), "-out", os.path.join(folder, "tsa.crt"),
         "-subj", "/CN=ZelWall test time stamping",
         "-addext", "keyUsage=critical,digitalSignature",
         "-addext", "extendedKeyUsage=critical,timeStamping"],
        check=True, capture_output=True)
    with open(os.path.join(folder, "serial"), "w") as f:
        f.write("01\n")
    with open(os.path.join(folder, "tsa.cnf"), "w") as f:
        f.write(CONFIG.format(dir=folder))


def handler_for(folder):
    lock = threading.Lock()  # openssl ts keeps its serial number in a file

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            query = self.rfile.read(length)
            with tempfile.TemporaryDirectory() as work, lock:
                qfile = os.path.join(work, "query.tsq")
                rfile = os.path.join(work, "reply.tsr")
                with open(qfile, "wb") as f:
                    f.write(query)
                done = subprocess.run(
                    ["openssl", "ts", "-reply", "-config", os.path.join(folder, "tsa.cnf"),
                     "-queryfile", qfile, "-out", rfile], capture_output=True)
                if done.returncode != 0:
                    self.send_error(400, "bad time-stamp query")
                    return
                with open(rfile, "rb") as f:
                    reply = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    return Handler


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--dir", required=True)
    p.add_argument("--port-file")
    p.add_argument("--lifetime", type=float, default=600.0)
    args = p.parse_args()
    folder = os.path.abspath(args.dir)
    os.makedirs(folder, exist_ok=True)
    make_authority(folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_for(folder))
    timer = threading.Timer(args.lifetime, server.shutdown)
    timer.daemon = True
    timer.start()
    if args.port_file:
        with open(args.port_file + ".new", "w") as f:
            f.write(str(server.server_address[1]))
        os.replace(args.port_file + ".new", args.port_file)
    try:
        server.serve_forever()
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
