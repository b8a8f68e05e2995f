#!/usr/bin/env python3
"""Self-test of the master server: real server processes on loopback, in a network namespace of
this test's own, so that parallel runs never meet. Exits 77 (a skip for ctest) when no namespace
can be entered."""

import fcntl
import hashlib
import http.client
import os
import select
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
SERVER = os.path.join(SOURCE_ROOT, "tools", "master_server", "master_server.py")
sys.path.insert(0, os.path.dirname(SERVER))
import master_server  # noqa: E402

OWN_NETWORK_MARK = "KORVANE_MASTER_SERVER_TEST_OWN_NETWORK"
SKIP_EXIT_CODE = 77


def bring_loopback_up():
    siocgifflags, siocsifflags, iff_up, iff_running = 0x8913, 0x8914, 0x1, 0x40
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = fcntl.ioctl(s.fileno(), siocgifflags, struct.pack("16sH14x", b"lo", 0))
        flags = struct.unpack("16sH14x", request)[1] | iff_up | iff_running
        fcntl.ioctl(s.fileno(), siocsifflags, struct.pack("16sH14x", b"lo", flags))


def enter_own_network():
    """Runs this test again under unshare (root: a network namespace; else a user namespace that
    maps the caller to root as well), or exits with the skip code and the reason."""
    if os.environ.get(OWN_NETWORK_MARK) == "1":
        del os.environ[OWN_NETWORK_MARK]
        bring_loopback_up()
        names = [name for _, name in socket.if_nameindex()]
        if names != ["lo"]:
            sys.exit("not in a network namespace of its own: links %s" % names)
        return
    tries = ([["unshare", "-n"], ["unshare", "-rn"]] if os.geteuid() == 0
             else [["unshare", "-rn"]])
    reasons = []
    for command in tries:
        try:
            probe = subprocess.run(command + ["true"], capture_output=True, text=True)
        except OSError as error:
            reasons.append("%s: %s" % (" ".join(command), error.strerror))
            continue
        if probe.returncode == 0:
            os.environ[OWN_NETWORK_MARK] = "1"
            os.execvp(command[0], command + ["--", sys.executable, os.path.abspath(__file__)]
                      + sys.argv[1:])
        reasons.append("%s: %s" % (" ".join(command), probe.stderr.strip()))
    print("master server self-test skipped: no network namespace of its own (%s)"
          % "; ".join(reasons))
    sys.exit(SKIP_EXIT_CODE)


class ServerProcess:
    """The server program on port 0, ended by its process id."""

    def __init__(self, root, *options):
        self.log_path = os.path.join(root, "..", "requests-%d.log" % id(self))
        self.process = subprocess.Popen(
            [sys.executable, SERVER, "--port", "0", "--root", root, "--log", self.log_path]
            + list(options), stdout=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline() if ready else b""
        if not line.startswith(b"listening "):
            self.stop()
            raise AssertionError("server did not start: %r" % line)
        self.port = int(line.split()[1])

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read()


class InProcessServer:
    """The server's own class on a thread, for what needs a seam: its clock or its idle time."""

    def __init__(self, root, **options):
        self.server = master_server.MasterServer(root=root, log=open(os.devnull, "wb"), **options)
        self.port = self.server.port
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.thread.join(10)
        self.server.log.close()


def get(port, target, method="GET"):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request(method, target)
        response = connection.getresponse()
        return response.status, response.read(), response
    finally:
        connection.close()


def raw_request(port, data, source="127.0.0.1"):
    """Sends bytes as they are; the status code and the body of the reply."""
    with socket.create_connection(("127.0.0.1", port), timeout=30,
                                  source_address=(source, 0)) as s:
        s.sendall(data)
        reply = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            reply += chunk
    head, _, body = reply.partition(b"\r\n\r\n")
    return int(head.split(b" ")[1]), body


MATCH = {
    "uuid": "1234", "vrellVersion": "1.0", "platform": "Linux-r42",
    "binaryCompileDate": "Dec 30 2026 05:00:00", "serverTitle": "My game", "tech": "tech1",
    "map": "map1", "tileset": "forest", "activeSlots": "2", "networkSlots": "4",
    "connectedClients": "1", "externalconnectport": "61357", "privacyPlease": "0",
    "gameStatus": "0",
}


def publish_query(changes=(), trailing_amp=False, raw=()):
    """A publish request as the game sends it: keys in byte order, values percent-encoded; raw
    pairs go into the query as they stand."""
    fields = dict(MATCH, **dict(changes))
    pairs = ["%s=%s" % (k, urllib.parse.quote(fields[k], safe="")) for k in sorted(fields)
             if k not in dict(raw)]
    pairs += ["%s=%s" % (k, v) for k, v in raw]
    return "/addServerInfo.php?" + "&".join(pairs) + ("&" if trailing_amp else "")


def listed_line(changes=(), port="61357", country="de"):
    fields = dict(MATCH, **dict(changes))
    return "|".join([fields["vrellVersion"], fields["platform"], fields["binaryCompileDate"],
                     fields["serverTitle"], "127.0.0.1", fields["tech"], fields["map"],
                     fields["tileset"], fields["activeSlots"], fields["networkSlots"],
                     fields["connectedClients"], port, country, fields["gameStatus"]]) + "\n"


def listing(port):
    status, body, _ = get(port, "/showServersForVrell.php?uuid=1234")
    assert status == 200, status
    return body.decode("utf-8")


class ScratchRoot(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.scratch.name, "root")
        os.makedirs(self.root)
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
        self.scratch.cleanup()

    def start(self, *options):
        server = ServerProcess(self.root, *options)
        self.servers.append(server)
        return server

    def start_in_process(self, **options):
        server = InProcessServer(self.root, **options)
        self.servers.append(server)
        return server

    def write(self, relative, data):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path


class Publishing(ScratchRoot):
    def test_a_publish_lists_as_one_line_with_the_publishers_address_and_the_country(self):
        server = self.start("--country=fr")
        status, body, _ = get(server.port, publish_query())
        self.assertEqual((status, body), (200, b"OK"))
        self.assertEqual(listing(server.port), listed_line(country="fr"))

    def test_same_address_and_port_replace_and_another_port_adds(self):
        server = self.start()
        get(server.port, publish_query())
        get(server.port, publish_query({"externalconnectport": "7000"}))
        get(server.port, publish_query({"serverTitle": "Renamed", "connectedClients": "3"}))
        self.assertEqual(listing(server.port),
                         listed_line({"serverTitle": "Renamed", "connectedClients": "3"})
                         + listed_line(port="7000"))

    def test_the_hosts_notices_in_a_match_take_the_trailing_amp_and_game_over_removes(self):
        server = self.start()
        running = {"gameStatus": "2", "serverTitle": "Ann's game"}
        get(server.port, publish_query(running, trailing_amp=True))
        get(server.port, publish_query({"externalconnectport": "7000"}))
        self.assertEqual(listing(server.port), listed_line(running) + listed_line(port="7000"))
        status, body, _ = get(server.port, publish_query(
            {"gameCmd": "gameOver", "gameStatus": "3"}, trailing_amp=True))
        self.assertEqual((status, body), (200, b"OK"))
        self.assertEqual(listing(server.port), listed_line(port="7000"))

    def test_a_match_not_published_for_60_seconds_is_dropped(self):
        now = [1000.0]
        server = self.start_in_process(clock=lambda: now[0])
        get(server.port, publish_query())
        get(server.port, publish_query({"externalconnectport": "7000"}))
        now[0] += 30
        get(server.port, publish_query({"externalconnectport": "7000"}))
        now[0] += 29.9
        self.assertEqual(listing(server.port), listed_line() + listed_line(port="7000"))
        now[0] += 0.1
        self.assertEqual(listing(server.port), listed_line(port="7000"))
        now[0] += 30
        self.assertEqual(listing(server.port), "")

    def test_a_refusing_reply_still_stores_the_match(self):
        server = self.start("--publish-reply=refused")
        self.assertEqual(get(server.port, publish_query())[:2], (200, b"refused"))
        self.assertEqual(listing(server.port), listed_line())

    def test_a_reply_from_a_file_follows_its_changes(self):
        reply_file = os.path.join(self.scratch.name, "reply.txt")
        with open(reply_file, "wb") as f:
            f.write(b"all is OK")
        server = self.start("--publish-reply=@" + reply_file)
        self.assertEqual(get(server.port, publish_query())[:2], (200, b"all is OK"))
        with open(reply_file, "wb") as f:
            f.write(b"full\n")
        self.assertEqual(get(server.port, publish_query())[:2], (200, b"full\n"))
        os.remove(reply_file)
        self.assertEqual(get(server.port, publish_query())[0], 500)

    def test_a_delay_holds_each_reply_and_the_log_has_the_request_line_before_it(self):
        server = self.start("--delay=2")
        result = {}

        def fetch():
            result["reply"] = get(server.port, "/showServersForVrell.php?uuid=77")[:2]
            result["at"] = time.monotonic()

        started = time.monotonic()
        thread = threading.Thread(target=fetch)
        thread.start()
        while True:
            replied = "reply" in result
            if b"GET /showServersForVrell.php?uuid=77 HTTP/1.1" in server.log():
                self.assertFalse(replied, "request line logged after the reply")
                break
            self.assertFalse(replied, "request line not logged")
            time.sleep(0.02)
        thread.join(30)
        self.assertEqual(result["reply"], (200, b""))
        self.assertGreaterEqual(result["at"] - started, 2.0)


class Files(ScratchRoot):
    def setUp(self):
        super().setUp()
        self.contents = {
            "techs.txt": b"Alpha|4|123|Desc|U|I\n",
            "tilesets.txt": b"forest|77|Trees|ftp://x/forest.7z|\n",
            "maps.txt": b"duel.kvm|2|991|Two|U|I\r\n",
            "scenarios.txt": b"",
            "announcement.txt": b"Announcement from Masterserver:\nhello\n",
            "version/1.0.txt": b"Version info: 1.1 is out\n",
            "files/a.7z": bytes(range(256)) * 4,
        }
        for relative, data in self.contents.items():
            self.write(relative, data)

    def test_pages_and_files_byte_for_byte(self):
        server = self.start()
        cases = [
            ("/showTechsForVrell.php?phpVersionParam&vrellVersion=1.0&uuid=5", "techs.txt"),
            ("/showTilesetsForVrell.php?phpVersionParam&vrellVersion=1.0", "tilesets.txt"),
            ("/showMapsForVrell.php", "maps.txt"),
            ("/showScenariosForVrell.php?anything=at%20all", "scenarios.txt"),
            ("/announcement.txt", "announcement.txt"),
            ("/version/1.0.txt", "version/1.0.txt"),
            ("/files/a.7z", "files/a.7z"),
            ("/files/%61.7z", "files/a.7z"),
        ]
        for target, relative in cases:
            with self.subTest(target=target):
                status, body, _ = get(server.port, target)
                self.assertEqual((status, body), (200, self.contents[relative]))
        status, body, response = get(server.port, "/files/a.7z", "HEAD")
        self.assertEqual((status, body, response.getheader("Content-Length")),
                         (200, b"", "1024"))
        log = server.log().decode("ascii").splitlines()
        self.assertEqual(log, ["127.0.0.1 GET %s HTTP/1.1" % t for t, _ in cases]
                         + ["127.0.0.1 HEAD /files/a.7z HTTP/1.1"])

    def test_a_20_mb_file(self):
        data = os.urandom(20 * 1024 * 1024)
        self.write("files/big.7z", data)
        server = self.start()
        status, body, _ = get(server.port, "/files/big.7z")
        self.assertEqual(status, 200)
        self.assertEqual(hashlib.sha256(body).digest(), hashlib.sha256(data).digest())

    def test_codes_of_what_is_not_served(self):
        os.makedirs(os.path.join(self.root, "files", "folder"))
        server = self.start()
        for target, method, code in [
            ("/files/missing.7z", "GET", 404),
            ("/version/9.9.txt", "GET", 404),
            ("/files/folder", "GET", 404),
            ("/other.php", "GET", 404),
            ("/techs.txt", "GET", 404),
            ("/announcement.txt", "POST", 405),
            (publish_query(), "PUT", 405),
        ]:
            with self.subTest(target=target, method=method):
                self.assertEqual(get(server.port, target, method)[0], code)
        self.assertEqual(listing(server.port), "")

    def test_a_missing_catalogue_page_is_not_found(self):
        os.remove(os.path.join(self.root, "techs.txt"))
        server = self.start()
        self.assertEqual(get(server.port, "/showTechsForVrell.php")[0], 404)


class Hostile(ScratchRoot):
    def test_titles_that_would_add_a_field_or_a_row_list_as_one_row(self):
        server = self.start()
        for raw_title, listed in [
            ("a|b", "a_b"), ("a%7Cb", "a_b"), ("a%0Ab", "a_b"), ("a%0Db", "a_b"),
            ("a%00b", "a_b"), ("a%0D%0A1.0%7Cx", "a__1.0_x"), ("a%09%7F%C2%85b", "a___b"),
            ("%C3%A9t%C3%A9", "été"), ("%FF", "\ufffd"),
        ]:
            with self.subTest(title=raw_title):
                get(server.port, publish_query(raw=[("serverTitle", raw_title)]))
                self.assertEqual(listing(server.port), listed_line({"serverTitle": listed}))

    def test_long_values_are_cut_to_255_bytes_of_whole_characters(self):
        server = self.start()
        for title, listed in [("x" * 1000, "x" * 255), ("é" * 200, "é" * 127)]:
            with self.subTest(title=title[:3]):
                get(server.port, publish_query({"serverTitle": title}))
                self.assertEqual(listing(server.port), listed_line({"serverTitle": listed}))

    def test_publishes_with_numbers_that_are_not_decimal_are_invalid(self):
        server = self.start()
        for changes in [{"activeSlots": "3x"}, {"activeSlots": "-1"}, {"networkSlots": ""},
                        {"connectedClients": " 1"}, {"gameStatus": "1\r"},
                        {"activeSlots": "99999999999"}, {"externalconnectport": "70000"},
                        {"externalconnectport": "0x10"}]:
            with self.subTest(changes=changes):
                self.assertEqual(get(server.port, publish_query(changes))[:2], (200, b"invalid"))
        status, body, _ = get(server.port, "/addServerInfo.php?serverTitle=x&activeSlots=1")
        self.assertEqual((status, body), (200, b"invalid"))
        self.assertEqual(listing(server.port), "")

    def test_a_17th_match_from_one_address_is_invalid(self):
        server = self.start()
        for port in range(1, 17):
            self.assertEqual(get(server.port, publish_query({"externalconnectport": str(port)}))[1],
                             b"OK")
        self.assertEqual(get(server.port, publish_query({"externalconnectport": "17"}))[1],
                         b"invalid")
        self.assertEqual(get(server.port, publish_query({"externalconnectport": "5"}))[1], b"OK")
        status, body = raw_request(server.port, b"GET %s HTTP/1.1\r\n\r\n"
                                   % publish_query({"externalconnectport": "17"}).encode(),
                                   source="127.0.0.2")
        self.assertEqual((status, body), (200, b"OK"))
        self.assertEqual(len(listing(server.port).splitlines()), 17)

    def test_the_whole_list_holds_at_most_1000_matches(self):
        matches = master_server.MatchList("de", clock=lambda: 0.0)
        pairs = {k: v.encode() for k, v in MATCH.items()}
        for n in range(1000):
            pairs["externalconnectport"] = str(n % 16 + 1).encode()
            self.assertTrue(matches.publish("10.0.%d.1" % (n // 16), pairs))
        pairs["externalconnectport"] = b"1"
        self.assertFalse(matches.publish("10.1.0.1", pairs))
        self.assertTrue(matches.publish("10.0.0.1", pairs))
        self.assertEqual(matches.listing().count(b"\n"), 1000)

    def test_paths_that_leave_their_folder_are_not_found(self):
        outside = os.path.join(self.scratch.name, "x")
        with open(outside, "wb") as f:
            f.write(b"secret")
        self.write("files/a.7z", b"content")
        self.write("files/sub/b.7z", b"below")
        os.symlink(outside, os.path.join(self.root, "files", "link"))
        os.symlink(os.path.join(self.scratch.name), os.path.join(self.root, "files", "up"))
        server = self.start()
        for target, code in [
            ("/files/a.7z", 200), ("/files/sub/b.7z", 200), ("/files/sub%2Fb.7z", 200),
            ("/files/../x", 404), ("/files/%2e%2e/x", 404), ("/files/..%5cx", 404),
            ("/files/%2E%2E%2Fx", 404), ("/files/./a.7z", 404), ("/files/%2e/a.7z", 404),
            ("/files/a.7z%00.txt", 404), ("/files/..\\x", 404), ("/files/link", 404),
            ("/files/up/x", 404), ("/files/%2Fetc%2Fpasswd", 404), ("/files/%252e%252e/x", 404),
            ("/version/../files/a.7z", 404), ("/version/%2e%2e/files/a.7z", 404),
        ]:
            with self.subTest(target=target):
                status, body = raw_request(server.port, b"GET %s HTTP/1.1\r\n\r\n"
                                           % target.encode())
                self.assertEqual(status, code)
                self.assertNotEqual(body, b"secret")

    def test_request_line_and_header_limits(self):
        server = self.start()
        long_path = b"/" + b"a" * (8 * 1024 - len(b"GET / HTTP/1.1"))
        header = b"X-Filler: %s\r\n"
        for request, code in [
            (b"GET %s HTTP/1.1\r\n\r\n" % long_path, 404),
            (b"GET %sa HTTP/1.1\r\n\r\n" % long_path, 414),
            (b"GET /%s HTTP/1.1\r\n\r\n" % (b"a" * 9 * 1024), 414),
            (b"GET /announcement.txt HTTP/1.1\r\n" + header % b"1" * 64 + b"\r\n", 404),
            (b"GET /announcement.txt HTTP/1.1\r\n" + header % b"1" * 65 + b"\r\n", 431),
            (b"GET /announcement.txt HTTP/1.1\r\n" + header % b"1" * 100 + b"\r\n", 431),
            (b"GET /announcement.txt HTTP/1.1\r\n" + header % (b"y" * 8000) * 3 + b"\r\n", 431),
            (b"GET /announcement.txt\r\n\r\n", 400),
            (b"POST /announcement.txt HTTP/1.1\r\nContent-Length: 100000\r\n\r\n"
             + b"z" * 100000, 405),
        ]:
            with self.subTest(request=request[:40], size=len(request)):
                self.assertEqual(raw_request(server.port, request)[0], code)
        log = server.log()
        self.assertIn(b"127.0.0.1 GET /" + b"a" * (8 * 1024 - 5) + b"...\n", log)
        self.assertNotIn(b"z" * 100, log)

    def test_control_characters_of_a_request_line_are_escaped_in_the_log(self):
        server = self.start()
        raw_request(server.port, b"GET /\x1b[2J\x7f\\x \xff HTTP/1.1\r\n\r\n")
        self.assertEqual(server.log(), b"127.0.0.1 GET /\\x1b[2J\\x7f\\\\x \\xff HTTP/1.1\n")

    def test_the_65th_connection_waits_until_one_of_64_closes(self):
        server = self.start()
        idle = [socket.create_connection(("127.0.0.1", server.port)) for _ in range(64)]
        waiting = socket.create_connection(("127.0.0.1", server.port))
        try:
            waiting.sendall(b"GET /showServersForVrell.php HTTP/1.1\r\n\r\n")
            self.assertEqual(select.select([waiting], [], [], 1.0)[0], [], "served past 64")
            idle.pop().close()
            self.assertEqual(select.select([waiting], [], [], 10.0)[0], [waiting])
            self.assertTrue(waiting.recv(100).startswith(b"HTTP/1.1 200 OK\r\n"))
        finally:
            waiting.close()
            for s in idle:
                s.close()

    def test_a_silent_connection_is_closed(self):
        server = self.start_in_process(idle_seconds=0.5)
        with socket.create_connection(("127.0.0.1", server.port)) as s:
            s.sendall(b"GET /announcement.txt HTTP/1.1\r\n")
            self.assertEqual(select.select([s], [], [], 5.0)[0], [s])
            self.assertEqual(s.recv(100), b"")


if __name__ == "__main__":
    enter_own_network()
    unittest.main()
