#!/usr/bin/env python3
"""A translation-hosting service of the tests' own: an HTTPS server on loopback that answers
each path with the replies of a JSON table, one after another (the last one again once they run
out), and writes one JSON line per request to a log: the path and the Authorization header.

  translation_service.py --port=0 --cert=server.pem --key=server.key --routes=routes.json
                         --log=requests.log

A reply is {"status": 200, "body": "..."} or {"status": 302, "location": "..."}; a path missing
from the table gets 404. The first line on standard output is "listening <port>".
"""
import argparse
import http.server
import json
import ssl
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    with open(args.routes, encoding="utf-8") as f:
        routes = json.load(f)
    served = {}

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": self.path,
                                      "authorization": self.headers.get("Authorization", "")}) + "\n")
            replies = routes.get(self.path)
            if not replies:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            index = min(served.get(self.path, 0), len(replies) - 1)
            served[self.path] = index + 1
            reply = replies[index]
            body = reply.get("body", "").encode("utf-8")
            self.send_response(reply.get("status", 200))
            if "location" in reply:
                self.send_header("Location", reply["location"])
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *unused):
            pass

    server = http.server.HTTPServer(("127.0.0.1", args.port), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("listening %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
