"""The command-line programs: devserver.py, ca.py and testctl.py."""

import contextlib
import io
import json
import os
import re
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

import ca
import testctl
from harness import SUCCESS_WAIT_S, http_call

HERE = os.path.dirname(os.path.abspath(__file__))


def run_server(*args):
    proc = subprocess.Popen([sys.executable, os.path.join(HERE, "devserver.py"), "--quiet"]
                            + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    line = proc.stdout.readline()
    return proc, line


def stop_server(proc):
    """The server's exit status after SIGTERM; a server that does not end
    within the generous wait is killed and reported as None."""
    proc.send_signal(signal.SIGTERM)
    try:
        return proc.wait(timeout=SUCCESS_WAIT_S)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None
    finally:
        proc.stdout.close()
        proc.stderr.close()


class DevServerCliTest(unittest.TestCase):
    def test_start_line_port_file_base_and_clean_stop(self):
        with tempfile.TemporaryDirectory() as tmp:
            port_file = os.path.join(tmp, "port")
            proc, line = run_server("--port", "0", "--port-file", port_file, "--base", "/api/im")
            try:
                match = re.fullmatch(r"devserver listening on http://127\.0\.0\.1:(\d+)/api/im\n",
                                     line)
                self.assertIsNotNone(match, line)
                port = int(match.group(1))
                deadline = time.monotonic() + SUCCESS_WAIT_S
                while not os.path.exists(port_file) and time.monotonic() < deadline:
                    time.sleep(0.02)
                with open(port_file) as f:
                    self.assertEqual(int(f.read()), port)
                status, _, body = http_call(port, "POST", "/api/im/login",
                                            {"sid": "2024001", "name": "张伟", "password": "张伟"})
                self.assertTrue(json.loads(body)["ok"])
                self.assertEqual(http_call(port, "POST", "/im/login", {})[0], 404)
            finally:
                self.assertEqual(stop_server(proc), 0)

    def test_sigterm_ends_open_streams(self):
        proc, line = run_server()
        port = int(line.rsplit(":", 1)[1].split("/")[0])
        token = json.loads(http_call(port, "POST", "/__test/token", {"sid": "2024001"})[2])["token"]
        import socket
        sock = socket.create_connection(("127.0.0.1", port), timeout=SUCCESS_WAIT_S)
        sock.sendall(("GET /im/events?token=%s HTTP/1.1\r\nHost: x\r\n\r\n" % token).encode())
        self.assertIn(b" 200 ", sock.recv(4096))
        self.assertEqual(stop_server(proc), 0)
        data = b"x"
        while data:
            data = sock.recv(4096)  # returns b"" once the server closed the stream
        sock.close()

    def test_a_campus_sized_roster_is_kept_across_resets(self):
        proc, line = run_server("--students", "2000")
        try:
            port = int(line.rsplit(":", 1)[1].split("/")[0])
            http_call(port, "POST", "/__test/reset", {})
            admin = json.loads(http_call(port, "POST", "/__test/token", {"admin": True})[2])
            roster = json.loads(http_call(port, "GET", "/im/admin/accounts-all?adminToken=" +
                                          admin["adminToken"])[2])
            self.assertEqual(len(roster["students"]), 2006)
        finally:
            self.assertEqual(stop_server(proc), 0)

    def test_bad_arguments(self):
        for args in (["--https"], ["--keepalive", "0"], ["--students", "-1"]):
            result = subprocess.run([sys.executable, os.path.join(HERE, "devserver.py")] + args,
                                    capture_output=True, text=True, timeout=SUCCESS_WAIT_S)
            self.assertEqual(result.returncode, 2, args)


class TlsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        good_dir = os.path.join(cls.tmp.name, "good")
        cls.cli = subprocess.run([sys.executable, os.path.join(HERE, "ca.py"), "make", good_dir],
                                 capture_output=True, text=True, timeout=2 * SUCCESS_WAIT_S)
        cls.good = {"ca_crt": os.path.join(good_dir, "ca.crt"),
                    "server_crt": os.path.join(good_dir, "server.crt"),
                    "server_key": os.path.join(good_dir, "server.key")}
        cls.other = ca.make(os.path.join(cls.tmp.name, "other"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_ca_command_writes_the_three_files(self):
        self.assertEqual(self.cli.returncode, 0, self.cli.stderr)
        self.assertEqual(self.cli.stdout.split(), [self.good[k] for k in
                                                   ("ca_crt", "server_crt", "server_key")])
        for path in self.good.values():
            self.assertGreater(os.path.getsize(path), 0)

    def test_https_server_is_trusted_only_through_its_ca(self):
        proc, line = run_server("--https", "--cert", self.good["server_crt"],
                                "--key", self.good["server_key"])
        try:
            self.assertTrue(line.startswith("devserver listening on https://127.0.0.1:"), line)
            port = int(line.rsplit(":", 1)[1].split("/")[0])
            for ca_file, host_check, ok in [(self.good["ca_crt"], True, True),
                                            (self.other["ca_crt"], True, False)]:
                with self.subTest(ca=ca_file):
                    context = ssl.create_default_context(cafile=ca_file)
                    context.check_hostname = host_check
                    if ok:
                        status, _, _ = http_call(port, "GET", "/__test/streams", context=context)
                        self.assertEqual(status, 200)
                    else:
                        with self.assertRaises(ssl.SSLError):
                            http_call(port, "GET", "/__test/streams", context=context)
            # A client that never finishes the handshake does not block others.
            import socket
            idle = socket.create_connection(("127.0.0.1", port))
            context = ssl.create_default_context(cafile=self.good["ca_crt"])
            self.assertEqual(http_call(port, "GET", "/__test/streams", context=context)[0], 200)
            idle.close()
        finally:
            self.assertEqual(stop_server(proc), 0)


class TestCtlTest(unittest.TestCase):
    def read(self, state_dir, name):
        with open(os.path.join(state_dir, name)) as f:
            return f.read().strip()

    def test_start_https_without_trust_then_stop_twice(self):
        with tempfile.TemporaryDirectory() as state_dir:
            self.assertEqual(testctl.main(["start", "--state-dir", state_dir, "--https",
                                           "--no-trust"]), 0)
            pids = [int(self.read(state_dir, n)) for n in ("pid", "https_pid", "untrusted_pid")]
            ports = [int(self.read(state_dir, n))
                     for n in ("port", "https_port", "untrusted_port")]
            self.assertEqual(len(set(ports)), 3)
            self.assertFalse(os.path.exists(os.path.join(state_dir, "ca_installed")))
            self.assertEqual(http_call(ports[0], "GET", "/__test/streams")[0], 200)
            trusted = ssl.create_default_context(cafile=os.path.join(state_dir, "ca", "ca.crt"))
            self.assertEqual(http_call(ports[1], "GET", "/__test/streams",
                                       context=trusted)[0], 200)
            with self.assertRaises(ssl.SSLError):
                http_call(ports[2], "GET", "/__test/streams", context=trusted)
            self.assertTrue(os.path.getsize(os.path.join(state_dir, "devserver.log")) > 0)
            for _ in range(2):
                self.assertEqual(testctl.main(["stop", "--state-dir", state_dir]), 0)
            self.assertFalse(any(testctl.process_alive(p) for p in pids))
            self.assertFalse(os.path.exists(os.path.join(state_dir, "port")))

    def test_second_start_replaces_the_first(self):
        with tempfile.TemporaryDirectory() as state_dir:
            try:
                self.assertEqual(testctl.main(["start", "--state-dir", state_dir]), 0)
                first = int(self.read(state_dir, "pid"))
                self.assertEqual(testctl.main(["start", "--state-dir", state_dir]), 0)
                second = int(self.read(state_dir, "pid"))
                self.assertNotEqual(first, second)
                self.assertFalse(testctl.process_alive(first))
                self.assertEqual(http_call(int(self.read(state_dir, "port")), "GET",
                                           "/__test/streams")[0], 200)
                self.assertFalse(os.path.exists(os.path.join(state_dir, "https_port")))
            finally:
                testctl.main(["stop", "--state-dir", state_dir])
            self.assertFalse(testctl.process_alive(second))

    def test_stop_is_safe_without_start_and_spares_foreign_pids(self):
        with tempfile.TemporaryDirectory() as state_dir:
            self.assertEqual(testctl.main(["stop", "--state-dir", state_dir]), 0)
            bystander = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(30)"])
            try:
                with open(os.path.join(state_dir, "pid"), "w") as f:
                    f.write(str(bystander.pid))
                with contextlib.redirect_stderr(io.StringIO()) as err:
                    self.assertEqual(testctl.main(["stop", "--state-dir", state_dir]), 0)
                self.assertIn("left alone", err.getvalue())
                self.assertIsNone(bystander.poll())
            finally:
                bystander.kill()
                bystander.wait()
        self.assertEqual(testctl.main(["stop", "--state-dir", "/nonexistent/zelwall"]), 0)


if __name__ == "__main__":
    unittest.main()
