#!/usr/bin/env python3
"""Stand-in for the 泽澜墙 (ZelWall) campus server, for development and tests.

Run it alone:

    python3 tools/devserver/devserver.py --port 8765

then point the console at it with ZEL_BASE_URL=http://127.0.0.1:8765/im.
The API lives under the base path (--base, default /im); test controls live
under /__test/ (reset, journal, push, force, drop-streams, streams, token,
state, ext, remind, update, roster).  Demo accounts: students 2024001..2024006 (sign in with
the name, or the password where one is set; 2024006 is banned), administrator
admin / admin123.

Options:
    --port N               listen port on 127.0.0.1 (0 or absent: any free port)
    --base PATH            API base path (default /im)
    --https --cert F --key F   serve TLS with that certificate and key
    --port-file FILE       write the chosen port to FILE once listening
    --keepalive SECONDS    keep-alive comment interval on event streams (5)
    --remind-minutes N     send class reminders N minutes before a course
    --students N           N generated students in the roster besides the demo ones
                           (a campus-sized list, e.g. 20000)
    --quiet                no request log on stderr
Python 3 standard library only.
"""

import argparse
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from server import App, make_ssl_context, shutdown_server, start_in_thread  # noqa: E402


def parse_args(argv):
    p = argparse.ArgumentParser(description="ZelWall development server")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--base", default="/im")
    p.add_argument("--https", action="store_true")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--port-file")
    p.add_argument("--demo", action="store_true", default=True,
                   help="load the demo data (always on)")
    p.add_argument("--keepalive", type=float, default=5.0)
    p.add_argument("--remind-minutes", type=int, default=0)
    p.add_argument("--students", type=int, default=0)
    p.add_argument("--quiet", action="store_true")
    args = p.parse_args(argv)
    if args.https and not (args.cert and args.key):
        p.error("--https needs --cert and --key")
    if not 0 < args.keepalive <= 3600:
        p.error("--keepalive must be between 0 and 3600 seconds")
    if not 0 <= args.students <= 100_000:
        p.error("--students must be between 0 and 100000")
    return args


def write_port_file(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, path)


def log_line(line):
    sys.stderr.write(line.rstrip("\n") + "\n")
    sys.stderr.flush()


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    app = App(args.base, args.keepalive, args.remind_minutes,
              None if args.quiet else log_line)
    if args.students:
        # Kept across the resets of the test controls.
        app.world.roster_students = args.students
        app.world.reset()
    context = make_ssl_context(args.cert, args.key) if args.https else None
    server = start_in_thread(app, args.port, context)

    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())

    scheme = "https" if args.https else "http"
    print("devserver listening on %s://127.0.0.1:%d%s" % (scheme, server.port, app.base),
          flush=True)
    if args.port_file:
        write_port_file(args.port_file, server.port)
    while not stop.wait(0.1):
        pass
    shutdown_server(server)
    print("devserver stopped", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
