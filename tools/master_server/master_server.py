#!/usr/bin/env python3
"""Korvane's master server: the list of hosted matches and the content catalogue, over HTTP GET.

Meant for tests and for a player's own network. It faces strangers: every stored value is cleaned
so that no field adds a field or a row, paths never leave the root, and requests, headers,
connections and the match list are bounded.
"""

import argparse
import os
import re
import socket
import stat
import sys
import threading
import time
import unicodedata
import urllib.parse

# Limits, each with its reason.
MAX_REQUEST_LINE_BYTES = 8 * 1024  # the game's longest request (a publish) is well under 1 KiB
MAX_HEADER_LINES = 64
MAX_HEADER_BYTES = 16 * 1024
IDLE_SECONDS = 10.0  # a silent connection holds one of the few connection places
MAX_CONNECTIONS = 64  # each connection takes a thread
MAX_FIELD_BYTES = 255  # a listed field; the browser cuts titles far later, this keeps rows short
MAX_MATCHES_PER_ADDRESS = 16  # a LAN party's hosts behind one router, not one stranger's flood
MAX_MATCHES = 1000
MATCH_LIFETIME_SECONDS = 60.0  # hosts republish every 6 s in the lobby and every 30 s in a match
# After an early reply the client may still be sending; reading a little of it before closing
# keeps the kernel from resetting the connection before the client has read the reply.
DRAIN_SECONDS = 2.0
DRAIN_BYTES = 1024 * 1024
SEND_CHUNK_BYTES = 1024 * 1024

# The browser reads these as 32-bit integers and stops at the first one that does not parse.
NUMBER_FIELDS = ("activeSlots", "networkSlots", "connectedClients", "gameStatus")
PORT_FIELD = "externalconnectport"
# The order of the fields of a listed match; None marks what the server supplies itself.
LISTED_FIELDS = (
    "vrellVersion", "platform", "binaryCompileDate", "serverTitle", None, "tech", "map",
    "tileset", "activeSlots", "networkSlots", "connectedClients", "externalconnectport", None,
    "gameStatus",
)
CATALOGUE_PAGES = {
    b"/showTechsForVrell.php": "techs.txt",
    b"/showTilesetsForVrell.php": "tilesets.txt",
    b"/showMapsForVrell.php": "maps.txt",
    b"/showScenariosForVrell.php": "scenarios.txt",
}
INVALID_REPLY = b"invalid"
DECIMAL = re.compile(r"[0-9]{1,9}")

REASONS = {
    200: "OK", 400: "Bad Request", 404: "Not Found", 405: "Method Not Allowed",
    414: "URI Too Long", 431: "Request Header Fields Too Large", 500: "Internal Server Error",
}


def clean_field(raw):
    """A stored value: "|" and control characters become "_", cut to whole characters of at most
    MAX_FIELD_BYTES bytes."""
    text = raw.decode("utf-8", errors="replace")
    text = "".join("_" if c == "|" or unicodedata.category(c) == "Cc" else c for c in text)
    data = text.encode("utf-8")
    if len(data) > MAX_FIELD_BYTES:
        data = data[:MAX_FIELD_BYTES].decode("utf-8", errors="ignore").encode("utf-8")
    return data


def escape_for_log(raw):
    out = bytearray()
    for b in raw:
        if b == 0x5C:
            out += b"\\\\"
        elif b < 0x20 or b >= 0x7F:
            out += b"\\x%02x" % b
        else:
            out.append(b)
    return bytes(out)


def parse_query(query):
    """Key to value, both percent-decoded once; empty pairs (a trailing "&") are dropped."""
    pairs = {}
    for pair in query.split(b"&"):
        if not pair:
            continue
        key, _, value = pair.partition(b"=")
        pairs[urllib.parse.unquote_to_bytes(key).decode("utf-8", errors="replace")] = (
            urllib.parse.unquote_to_bytes(value))
    return pairs


def decimal_value(pairs, key, limit):
    raw = pairs.get(key)
    if raw is None or not DECIMAL.fullmatch(raw.decode("ascii", errors="replace")):
        return None
    value = int(raw)
    return value if value <= limit else None


class MatchList:
    """The published matches, keyed by the publisher's address and its announced port."""

    def __init__(self, country, clock):
        self.country = clean_field(country.encode("utf-8"))
        self.clock = clock
        self.lock = threading.Lock()
        self.matches = {}  # (address, port) -> (publish time, listed line)

    def _drop_expired(self, now):
        for key in [k for k, (at, _) in self.matches.items()
                    if now - at >= MATCH_LIFETIME_SECONDS]:
            del self.matches[key]

    def publish(self, address, pairs):
        """Stores, replaces or removes a match; False when the publish is refused as invalid."""
        port = decimal_value(pairs, PORT_FIELD, 65535)
        if port is None:
            return False
        key = (address, port)
        with self.lock:
            now = self.clock()
            self._drop_expired(now)
            if pairs.get("gameCmd") == b"gameOver":
                self.matches.pop(key, None)
                return True
            if any(decimal_value(pairs, name, 2**31 - 1) is None for name in NUMBER_FIELDS):
                return False
            if key not in self.matches:
                from_address = sum(1 for a, _ in self.matches if a == address)
                if from_address >= MAX_MATCHES_PER_ADDRESS or len(self.matches) >= MAX_MATCHES:
                    return False
            fields = []
            for name in LISTED_FIELDS:
                if name is None:
                    fields.append(address.encode("ascii") if len(fields) == 4 else self.country)
                elif name in NUMBER_FIELDS or name == PORT_FIELD:
                    fields.append(b"%d" % int(pairs[name]))
                else:
                    fields.append(clean_field(pairs.get(name, b"")))
            # A republish keeps its place in the list.
            self.matches[key] = (now, b"|".join(fields))
            return True

    def listing(self):
        with self.lock:
            self._drop_expired(self.clock())
            return b"".join(line + b"\n" for _, line in self.matches.values())


class Reply:
    def __init__(self, status, body=b"", file=None, size=None, extra_headers=()):
        self.status = status
        self.body = body
        self.file = file  # an open file descriptor sent in place of body
        self.size = len(body) if size is None else size
        self.extra_headers = extra_headers
        self.head_only = False


def text_reply(status, text):
    return Reply(status, text if isinstance(text, bytes) else text.encode("utf-8"))


class MasterServer:
    def __init__(self, bind="127.0.0.1", port=0, root=".", log=None, country="de",
                 publish_reply="OK", delay=0.0, clock=time.monotonic, idle_seconds=IDLE_SECONDS):
        self.root = os.path.realpath(os.fsencode(root))
        self.log = log if log is not None else sys.stderr.buffer
        self.log_lock = threading.Lock()
        self.publish_reply = publish_reply
        self.delay = delay
        self.idle_seconds = idle_seconds
        self.matches = MatchList(country, clock)
        self.places = threading.BoundedSemaphore(MAX_CONNECTIONS)
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((bind, port))
        self.listener.listen(128)
        self.port = self.listener.getsockname()[1]
        self.stopping = False

    # Serving

    def serve_forever(self):
        while not self.stopping:
            # A connection past the limit waits in the listen queue, unserved, until one ends.
            self.places.acquire()
            try:
                connection, peer = self.listener.accept()
            except OSError:
                self.places.release()
                if self.stopping:
                    return
                continue
            thread = threading.Thread(target=self._serve_connection, args=(connection, peer),
                                      daemon=True)
            thread.start()

    def shutdown(self):
        self.stopping = True
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()

    def _serve_connection(self, connection, peer):
        try:
            connection.settimeout(self.idle_seconds)
            reader = connection.makefile("rb")
            reply = self._answer(reader, peer[0])
            if reply is not None:
                if self.delay > 0:
                    time.sleep(self.delay)
                self._send(connection, reply)
                self._close_gently(connection)
        except OSError:
            pass  # a client that went away or fell silent
        finally:
            connection.close()
            self.places.release()

    def _close_gently(self, connection):
        try:
            connection.shutdown(socket.SHUT_WR)
            deadline = time.monotonic() + DRAIN_SECONDS
            drained = 0
            while drained < DRAIN_BYTES:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                connection.settimeout(left)
                data = connection.recv(65536)
                if not data:
                    break
                drained += len(data)
        except OSError:
            pass

    def _log_request(self, address, line):
        with self.log_lock:
            self.log.write(address.encode("ascii") + b" " + escape_for_log(line) + b"\n")
            self.log.flush()

    def _answer(self, reader, address):
        """The reply to one request; None when the client left before sending one."""
        line = reader.readline(MAX_REQUEST_LINE_BYTES + 2)
        if not line:
            return None
        if not line.endswith(b"\n") and len(line) <= MAX_REQUEST_LINE_BYTES:
            return None  # closed in the middle of its request line
        line = line.rstrip(b"\r\n")
        if len(line) > MAX_REQUEST_LINE_BYTES:
            self._log_request(address, line[:MAX_REQUEST_LINE_BYTES] + b"...")
            return text_reply(414, "request line too long\n")
        self._log_request(address, line)
        header_lines = 0
        header_bytes = 0
        while True:
            header = reader.readline(MAX_HEADER_BYTES - header_bytes + 1)
            if header in (b"\r\n", b"\n"):
                break
            if len(header) > MAX_HEADER_BYTES - header_bytes:
                return text_reply(431, "headers too large\n")
            if not header.endswith(b"\n"):
                return None
            header_lines += 1
            header_bytes += len(header)
            if header_lines > MAX_HEADER_LINES:
                return text_reply(431, "too many header lines\n")
        parts = line.split(b" ")
        if len(parts) != 3 or not parts[2].startswith(b"HTTP/") or not parts[1].startswith(b"/"):
            return text_reply(400, "bad request\n")
        method, target = parts[0], parts[1]
        if method not in (b"GET", b"HEAD"):
            reply = text_reply(405, "GET and HEAD only\n")
            reply.extra_headers = (b"Allow: GET, HEAD",)
            return reply
        reply = self._route(target, address)
        if method == b"HEAD":
            reply.head_only = True
        return reply

    def _route(self, target, address):
        path, _, query = target.partition(b"?")
        if path == b"/addServerInfo.php":
            if not self.matches.publish(address, parse_query(query)):
                return text_reply(200, INVALID_REPLY)
            return self._publish_reply()
        if path == b"/showServersForVrell.php":
            return text_reply(200, self.matches.listing())
        if path in CATALOGUE_PAGES:
            return self._file_reply([CATALOGUE_PAGES[path].encode("ascii")])
        if path == b"/announcement.txt":
            return self._file_reply([b"announcement.txt"])
        for folder in (b"version", b"files"):
            prefix = b"/" + folder + b"/"
            if path.startswith(prefix):
                decoded = urllib.parse.unquote_to_bytes(path[len(prefix):])
                if b"\\" in decoded or b"\0" in decoded:
                    return text_reply(404, "not found\n")
                segments = decoded.split(b"/")
                if any(s in (b".", b"..") for s in segments):
                    return text_reply(404, "not found\n")
                return self._file_reply([folder] + [s for s in segments if s])
        return text_reply(404, "not found\n")

    def _publish_reply(self):
        if not self.publish_reply.startswith("@"):
            return text_reply(200, self.publish_reply)
        try:
            with open(self.publish_reply[1:], "rb") as source:
                return text_reply(200, source.read())
        except OSError as error:
            return text_reply(500, "publish reply unreadable: %s\n" % error.strerror)

    def _file_reply(self, segments):
        candidate = os.path.join(self.root, *segments)
        real = os.path.realpath(candidate)
        if not real.startswith(self.root + b"/"):
            return text_reply(404, "not found\n")
        try:
            fd = os.open(real, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
        except OSError:
            return text_reply(404, "not found\n")
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            os.close(fd)
            return text_reply(404, "not found\n")
        return Reply(200, file=fd, size=info.st_size)

    def _send(self, connection, reply):
        try:
            head = [b"HTTP/1.1 %d %s" % (reply.status, REASONS[reply.status].encode("ascii")),
                    b"Content-Type: " + (b"application/octet-stream" if reply.file is not None
                                         else b"text/plain; charset=utf-8"),
                    b"Content-Length: %d" % reply.size, b"Connection: close"]
            head.extend(reply.extra_headers)
            connection.sendall(b"\r\n".join(head) + b"\r\n\r\n")
            if reply.head_only:
                return
            if reply.file is None:
                connection.sendall(reply.body)
                return
            while True:
                chunk = os.read(reply.file, SEND_CHUNK_BYTES)
                if not chunk:
                    break
                connection.sendall(chunk)
        finally:
            if reply.file is not None:
                os.close(reply.file)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Korvane's master server.")
    parser.add_argument("--bind", default="127.0.0.1", help="address to listen on")
    parser.add_argument("--port", type=int, default=0, help="TCP port; 0 takes any free one")
    parser.add_argument("--root", default=".", help="folder of the catalogue and the files")
    parser.add_argument("--log", help="request log file (appended); standard error without one")
    parser.add_argument("--country", default="de", help="country code listed for every match")
    parser.add_argument("--publish-reply", default="OK",
                        help='reply to a publish; "@<file>" answers that file\'s text')
    parser.add_argument("--delay", type=float, default=0.0, help="seconds before each reply")
    options = parser.parse_args(argv)
    if not os.path.isdir(options.root):
        parser.error("--root %s is not a folder" % options.root)
    log = open(options.log, "ab") if options.log else None
    try:
        server = MasterServer(options.bind, options.port, options.root, log, options.country,
                              options.publish_reply, options.delay)
    except OSError as error:
        parser.exit(1, "master_server: cannot listen on %s:%d: %s\n"
                    % (options.bind, options.port, error.strerror))
    print("listening %d" % server.port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
