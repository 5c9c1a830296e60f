#!/usr/bin/env python3
"""A small https server for tests of downloads (127.0.0.1, a free port, printed first).

Arguments: certificate, key, served folder. Every request is appended to
<folder>/requests.log as "<path> <Range header or ->". Paths:
  /files/<name>     the file, honouring "Range: bytes=N-" with a 206
  /norange/<name>   the whole file with a 200, whatever the Range
  /badrange/<name>  a 206 whose Content-Range starts at 0, whatever was asked
  /cut/<name>       the first time: half the body, then the connection closes; then as /files
  /slow/<name>      as /files, sent in pieces of 4 KiB 10 ms apart
  /tohttp/<name>    a redirect to the same file over plain http
  /tohttps/<name>   a redirect to /files/<name>
  /status/<code>    that status with an empty body
"""
import http.server
import os
import ssl
import sys
import threading
import time

cert, key, root = sys.argv[1:4]
log_lock = threading.Lock()
cut_done = set()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with log_lock, open(os.path.join(root, "requests.log"), "a") as log:
            log.write("%s %s\n" % (self.path, self.headers.get("Range", "-")))
        parts = self.path.split("/", 2)
        kind, name = (parts[1], parts[2]) if len(parts) == 3 else ("", "")
        if kind == "status":
            return self.send_body(int(name), b"")
        if kind == "tohttp":
            port = self.server.server_address[1]
            return self.send_body(302, b"", [("Location", "http://127.0.0.1:%d/files/%s" % (port, name))])
        if kind == "tohttps":
            return self.send_body(302, b"", [("Location", "/files/" + name)])
        path = os.path.join(root, os.path.basename(name))
        if not os.path.isfile(path):
            return self.send_body(404, b"")
        with open(path, "rb") as f:
            data = f.read()
        wanted = self.headers.get("Range", "")
        if kind == "cut" and name not in cut_done:
            cut_done.add(name)
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if kind == "badrange" and wanted:
            return self.send_body(206, data, [("Content-Range", "bytes 0-%d/%d" % (len(data) - 1, len(data)))])
        status, headers, start = 200, [], 0
        if kind in ("files", "cut", "slow") and wanted.startswith("bytes=") and wanted.endswith("-"):
            start = int(wanted[6:-1])
            if start >= len(data):
                return self.send_body(416, b"", [("Content-Range", "bytes */%d" % len(data))])
            status = 206
            headers = [("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))]
        if kind != "slow":
            return self.send_body(status, data[start:], headers)
        self.send_response(status)
        for header in headers:
            self.send_header(*header)
        self.send_header("Content-Length", str(len(data) - start))
        self.end_headers()
        for at in range(start, len(data), 4096):
            self.wfile.write(data[at:at + 4096])
            self.wfile.flush()
            time.sleep(0.01)


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # the cut connections end abruptly on purpose


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
