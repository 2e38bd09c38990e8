#!/usr/bin/python3
# The loopback server make-test-caches.sh fills the browsers' caches from:
#   test-cache-server.py FOLDER PORTFILE DONEFILE
# serves FOLDER's files on 127.0.0.1 with the headers that let a browser keep
# them (max-age, ETag, Last-Modified), answers Range with 206 and a matching
# If-None-Match with 304, and sends the long video slowly so that a page can
# leave it half loaded. /log?TEXT prints TEXT; /done writes DONEFILE. It
# stops by itself after 300 requests or 180 seconds.
import email.utils
import http.server
import os
import sys
import threading
import time
import urllib.parse

FOLDER, PORTFILE, DONEFILE = sys.argv[1:4]
SLOW = {"/long.mp4", "/aborted.mp4"}  # both serve long.mp4
SLOW_BYTES_PER_SECOND = 192 * 1024
TYPES = {".mp4": "video/mp4", ".mp3": "audio/mpeg", ".flv": "video/x-flv", ".webm": "video/webm",
         ".html": "text/html; charset=utf-8"}
MAX_REQUESTS, MAX_SECONDS = 300, 180
requests = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        global requests
        requests += 1
        if requests > MAX_REQUESTS:
            os._exit(1)
        path, _, query = self.path.partition("?")
        if path == "/log":
            print(urllib.parse.unquote(query), flush=True)
            return self.answer(204, headers=[("Cache-Control", "no-store")])
        if path == "/done":
            open(DONEFILE, "w").close()
            return self.answer(204, headers=[("Cache-Control", "no-store")])
        name = "long.mp4" if path == "/aborted.mp4" else path.lstrip("/")
        file = os.path.join(FOLDER, name)
        if "/" in name or not os.path.isfile(file):
            return self.answer(404, headers=[("Cache-Control", "no-store")])
        data = open(file, "rb").read()
        stat = os.stat(file)
        etag = '"%x-%x"' % (stat.st_size, int(stat.st_mtime))
        headers = [("Content-Type", TYPES.get(os.path.splitext(name)[1], "application/octet-stream")),
                   ("Cache-Control", "max-age=86400"), ("ETag", etag), ("Accept-Ranges", "bytes"),
                   ("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))]
        if self.headers.get("If-None-Match") == etag:
            return self.answer(304, headers=headers)
        status, start, end = 200, 0, len(data)
        wanted = self.headers.get("Range", "")
        if wanted.startswith("bytes=") and "," not in wanted:
            first, _, last = wanted[6:].partition("-")
            if first.isdigit() and int(first) < len(data):
                start = int(first)
                end = min(int(last) + 1, len(data)) if last.isdigit() else len(data)
                status = 206
                headers.append(("Content-Range", "bytes %d-%d/%d" % (start, end - 1, len(data))))
        self.send_response(status)
        for header in headers:
            self.send_header(*header)
        self.send_header("Content-Length", str(end - start))
        self.end_headers()
        piece = 16 * 1024
        try:
            for at in range(start, end, piece):
                self.wfile.write(data[at:min(at + piece, end)])
                if path in SLOW:
                    self.wfile.flush()
                    time.sleep(piece / SLOW_BYTES_PER_SECOND)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
threading.Timer(MAX_SECONDS, lambda: os._exit(1)).start()
with open(PORTFILE, "w") as out:
    out.write(str(server.server_port))
server.serve_forever()
