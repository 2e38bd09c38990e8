#!/usr/bin/python3
# A loopback web server for the download cases: download-server.py PORTFILE
# writes its port into PORTFILE and takes at most a few connections, each
# within 30 seconds of the last. Each is answered on a thread of its own and
# closed after 10 idle seconds: a connection the browser opens ahead and
# leaves unused must not hold up the request that comes on the next one.
#   /clip.flv  announces a long video and breaks off after a part of it
#   /report    a text the server sends as an attachment named report.txt
import http.server
import sys

REPORT = "line one\nline two\n".encode()


class Handler(http.server.BaseHTTPRequestHandler):
    timeout = 10

    def do_GET(self):
        if self.path == "/clip.flv":
            self.send_response(200)
            self.send_header("Content-Type", "video/x-flv")
            self.send_header("Content-Length", "5000000")
            self.end_headers()
            self.wfile.write(b"FLV" + b"\0" * 200000)
            self.wfile.flush()
            self.close_connection = True
        elif self.path == "/report":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Disposition", 'attachment; filename="report.txt"')
            self.send_header("Content-Length", str(len(REPORT)))
            self.end_headers()
            self.wfile.write(REPORT)
        else:
            self.send_error(404)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
server.timeout = 30
with open(sys.argv[1], "w") as out:
    out.write(str(server.server_port))
for _ in range(8):
    server.handle_request()
