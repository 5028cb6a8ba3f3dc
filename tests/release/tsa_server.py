#!/usr/bin/env python3
"""A time-stamping authority for the release test: RFC 3161 over HTTP on 127.0.0.1, each request
answered by `openssl ts -reply` with the test's authority certificate.

    tsa_server.py PORT_FILE CONFIG KEY CERT CHAIN

Listens on a free port of the loopback address, writes its number to PORT_FILE once it listens, and
answers until it is ended.
"""
import http.server
import os
import subprocess
import sys
import tempfile

port_file, config, key, cert, chain = sys.argv[1:6]


class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as work:
            query_file, reply_file = os.path.join(work, "query.tsq"), os.path.join(work, "reply.tsr")
            with open(query_file, "wb") as f:
                f.write(query)
            done = subprocess.run(
                ["openssl", "ts", "-reply", "-config", config, "-queryfile", query_file, "-inkey", key,
                 "-signer", cert, "-chain", chain, "-out", reply_file],
                capture_output=True, timeout=30)
            if done.returncode != 0:
                self.send_error(500, "openssl ts -reply failed")
                return
            with open(reply_file, "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
