#!/usr/bin/env python3
"""Start and stop development servers for the console's integration tests.

    testctl.py start --state-dir DIR [--https] [--no-trust]
    testctl.py stop  --state-dir DIR

start first stops whatever an earlier start left in DIR, then runs
devserver.py detached (log in DIR/devserver.log) and writes
DIR/port and DIR/pid once it listens.  With --https it also:
  * makes a throwaway CA in DIR/ca and runs a TLS instance with a
    certificate from it (DIR/https_port, DIR/https_pid, devserver-https.log);
  * makes a second CA in DIR/untrusted-ca that is never trusted and runs a
    third instance with its certificate (DIR/untrusted_port,
    DIR/untrusted_pid, devserver-untrusted.log);
  * installs only the first CA into the host trust store
    (/usr/local/share/ca-certificates/zelwall-test-ca-<run>.crt, a name
    unique to DIR, then update-ca-certificates) and records that in
    DIR/ca_installed.
    --no-trust skips this step.
stop ends the servers recorded in DIR and, when the CA was installed,
removes it again (update-ca-certificates drops it from the bundle).  stop is idempotent and
safe after a failed start.
"""

import argparse
import fcntl
import hashlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import ca  # noqa: E402

DEVSERVER = os.path.join(HERE, "devserver.py")
TRUST_DIR = "/usr/local/share/ca-certificates"
# Runs in other folders may install their own authorities at the same time:
# the trust store is updated under one lock.
TRUST_LOCK = "/tmp/zelwall-trust-store.lock"
START_TIMEOUT_S = 15.0
STOP_TIMEOUT_S = 5.0

# instance name -> (port file, pid file, log file)
INSTANCES = {
    "plain": ("port", "pid", "devserver.log"),
    "https": ("https_port", "https_pid", "devserver-https.log"),
    "untrusted": ("untrusted_port", "untrusted_pid", "devserver-untrusted.log"),
}
CA_MARKER = "ca_installed"


class StartError(RuntimeError):
    pass


def say(text):
    sys.stderr.write("testctl: %s\n" % text)


def read_text(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return ""


def write_text(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text + "\n")
    os.replace(tmp, path)


# --------------------------------------------------------------------------
# processes

def process_alive(pid):
    """True while pid runs (a zombie counts as ended)."""
    try:
        # Reap it when it is our own child (start and stop in one process).
        if os.waitpid(pid, os.WNOHANG)[0] == pid:
            return False
    except ChildProcessError:
        pass
    stat = read_text("/proc/%d/stat" % pid)
    if not stat:
        return False
    return stat.rsplit(")", 1)[-1].split()[0] != "Z"


def is_our_server(pid, state_dir):
    """Only processes running devserver.py for this state directory."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            args = f.read().decode(errors="replace").split("\0")
    except OSError:
        return False
    return any(a.endswith("devserver.py") for a in args) and \
        any(a.startswith(os.path.abspath(state_dir) + os.sep) for a in args)


def launch(state_dir, name, extra_args):
    port_name, pid_name, log_name = INSTANCES[name]
    port_file = os.path.join(state_dir, port_name)
    for stale in (port_file, os.path.join(state_dir, pid_name)):
        if os.path.exists(stale):
            os.remove(stale)
    argv = [sys.executable, DEVSERVER, "--port", "0", "--port-file", port_file] + extra_args
    log_fd = os.open(os.path.join(state_dir, log_name), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
    try:
        # A new session, so the server outlives this command and its terminal.
        pid = os.posix_spawn(sys.executable, argv, os.environ, setsid=True, file_actions=[
            (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
            (os.POSIX_SPAWN_DUP2, log_fd, 1),
            (os.POSIX_SPAWN_DUP2, log_fd, 2),
        ])
    finally:
        os.close(log_fd)
    write_text(os.path.join(state_dir, pid_name), str(pid))
    port = wait_listening(pid, port_file)
    if port is None:
        raise StartError("%s server did not start; see %s"
                         % (name, os.path.join(state_dir, log_name)))
    return pid, port


def wait_listening(pid, port_file):
    deadline = time.monotonic() + START_TIMEOUT_S
    while time.monotonic() < deadline:
        if not process_alive(pid):
            return None
        port = read_text(port_file)
        if port.isdigit():
            try:
                socket.create_connection(("127.0.0.1", int(port)), timeout=1).close()
                return int(port)
            except OSError:
                pass
        time.sleep(0.05)
    return None


def stop_instance(state_dir, name):
    port_name, pid_name, _ = INSTANCES[name]
    pid_file = os.path.join(state_dir, pid_name)
    pid_text = read_text(pid_file)
    if pid_text.isdigit():
        pid = int(pid_text)
        if process_alive(pid) and is_our_server(pid, state_dir):
            terminate(pid)
        elif process_alive(pid):
            say("pid %d is not a devserver of %s; left alone" % (pid, state_dir))
    for path in (pid_file, os.path.join(state_dir, port_name)):
        if os.path.exists(path):
            os.remove(path)


def terminate(pid):
    for sig, wait_s in ((signal.SIGTERM, STOP_TIMEOUT_S), (signal.SIGKILL, STOP_TIMEOUT_S)):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + wait_s
        while time.monotonic() < deadline:
            if not process_alive(pid):
                return
            time.sleep(0.05)
    say("pid %d did not end" % pid)


# --------------------------------------------------------------------------
# trust store

def trust_file(state_dir):
    run = hashlib.sha256(os.path.abspath(state_dir).encode()).hexdigest()[:12]
    return os.path.join(TRUST_DIR, "zelwall-test-ca-%s.crt" % run)


def update_trust_store():
    with open(TRUST_LOCK, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        return subprocess.run(["update-ca-certificates"], capture_output=True, text=True)


def install_ca(state_dir, ca_crt):
    target = trust_file(state_dir)
    # Record first, so that stop cleans up even when the update fails midway.
    write_text(os.path.join(state_dir, CA_MARKER), target)
    os.makedirs(TRUST_DIR, exist_ok=True)
    shutil.copyfile(ca_crt, target)
    result = update_trust_store()
    if result.returncode != 0:
        raise StartError("update-ca-certificates failed: " + result.stderr.strip())


def remove_ca(state_dir):
    marker = os.path.join(state_dir, CA_MARKER)
    if not os.path.exists(marker):
        return True
    installed = read_text(marker) or trust_file(state_dir)
    if os.path.exists(installed):
        os.remove(installed)
    result = update_trust_store()
    if result.returncode != 0:
        say("update-ca-certificates failed: " + result.stderr.strip())
        return False
    os.remove(marker)
    return True


# --------------------------------------------------------------------------
# commands

def start(state_dir, https, trust, extra_args):
    os.makedirs(state_dir, exist_ok=True)
    state_dir = os.path.abspath(state_dir)
    stop(state_dir)  # servers left over from an earlier start in this directory
    try:
        launch(state_dir, "plain", extra_args)
        if https:
            trusted = ca.make(os.path.join(state_dir, "ca"))
            launch(state_dir, "https", extra_args + [
                "--https", "--cert", trusted["server_crt"], "--key", trusted["server_key"]])
            untrusted = ca.make(os.path.join(state_dir, "untrusted-ca"))
            launch(state_dir, "untrusted", extra_args + [
                "--https", "--cert", untrusted["server_crt"], "--key", untrusted["server_key"]])
            if trust:
                install_ca(state_dir, trusted["ca_crt"])
    except (StartError, ca.CaError, OSError) as exc:
        say("start failed: %s" % exc)
        stop(state_dir)
        return 1
    return 0


def stop(state_dir):
    if not os.path.isdir(state_dir):
        return 0
    for name in INSTANCES:
        stop_instance(state_dir, name)
    return 0 if remove_ca(state_dir) else 1


def main(argv=None):
    p = argparse.ArgumentParser(description="start/stop ZelWall dev servers for tests")
    p.add_argument("command", choices=["start", "stop"])
    p.add_argument("--state-dir", required=True)
    p.add_argument("--https", action="store_true")
    p.add_argument("--no-trust", action="store_true",
                   help="with --https: do not install the CA into the host trust store")
    p.add_argument("--keepalive", type=float, help="keep-alive interval passed to devserver.py")
    args = p.parse_args(argv)
    if args.command == "stop":
        return stop(args.state_dir)
    extra = ["--keepalive", str(args.keepalive)] if args.keepalive else []
    return start(args.state_dir, args.https, not args.no_trust, extra)


if __name__ == "__main__":
    sys.exit(main())
