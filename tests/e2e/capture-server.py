#!/usr/bin/env python3
"""A loopback web server for the capture's end-to-end runs and benchmarks.

Serves the files of a folder over HTTP or HTTPS on 127.0.0.1 with byte
ranges (206), ETag and Last-Modified, a few hostile answers under
/hostile/, and /redirect?to=URL, a 302 to URL as given; a file under /slow/
(the path after it) trickles, a byte every two seconds. Writes its port to
a file once it listens, logs one line per
request, and stops by itself after a number of requests or seconds. With
--gate, a big file that a media element did not ask for (the program's own
fetch) is held back from its middle on until the gate's path exists.

  capture-server.py ROOT PORT_FILE LOG [--tls CERT KEY] [--rate BYTES_PER_S]
                    [--max-requests N] [--max-seconds S] [--bind 127.0.0.X]
                    [--gate PATH] [--delay-ms MS]
                    [--log-headers] [--timeline FILE]

--rate paces each body larger than 64 KiB to that many bytes a second (a
connection sends one answer at a time, so it is a rate per connection);
--delay-ms holds every answer that long before it goes, as a distant
server's round trip would.

With --log-headers each line ends with the request's Cookie and Referer,
as cookie=[...] referer=[...]. With --timeline, FILE gets a line when each
request comes and one when its answer is sent, "start|end SECONDS PATH",
and when a connection opens and closes, "open|close SECONDS -".
"""
import argparse
import email.utils
import http.server
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

TYPES = {'.htm': 'text/html', '.html': 'text/html', '.js': 'application/javascript', '.css': 'text/css',
         '.png': 'image/png', '.jpg': 'image/jpeg', '.gif': 'image/gif', '.flv': 'video/x-flv',
         '.mp4': 'video/mp4', '.swf': 'application/x-shockwave-flash', '.webm': 'video/webm',
         '.m3u8': 'application/vnd.apple.mpegurl', '.ts': 'video/mp2t', '.m4s': 'video/iso.segment'}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, fmt, *args):
        pass

    def log_request_line(self, status, detail=''):
        if self.server.log_headers:
            detail += ' cookie=[%s] referer=[%s]' % (self.headers.get('Cookie', ''), self.headers.get('Referer', ''))
        with self.server.log_lock:
            self.server.log.write('%s %s %s %s\n' % (self.command, self.path, status, detail))
            self.server.log.flush()

    def timeline(self, event, path=None):
        if self.server.timeline:
            with self.server.log_lock:
                self.server.timeline.write('%s %.3f %s\n' % (event, time.monotonic(), path or self.path))
                self.server.timeline.flush()

    def setup(self):
        super().setup()
        self.timeline('open', '-')

    def finish(self):
        self.timeline('close', '-')
        super().finish()

    def do_GET(self):
        self.server.count_request()
        self.timeline('start')
        try:
            if self.server.delay:
                self.server.stopping.wait(self.server.delay)
            self.answer()
        finally:
            self.timeline('end')

    def answer(self):
        parts = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parts.path)
        if path == '/redirect':
            target = urllib.parse.parse_qs(parts.query).get('to', [''])[0]
            return self.plain(302, b'', [('Location', target)])
        trickle = path.startswith('/slow/')
        if trickle:
            path = path[len('/slow'):]
        if path.startswith('/hostile/'):
            return self.hostile(path[len('/hostile/'):])
        if path.startswith('/long/'):
            path = '/long.txt'
        full = os.path.realpath(os.path.join(self.server.root, path.lstrip('/')))
        if not full.startswith(self.server.root + os.sep) or not os.path.isfile(full):
            return self.plain(404, b'not found')
        self.serve_file(full, trickle)

    def plain(self, status, body, headers=()):
        self.send_response(status)
        self.send_header('Content-Type', 'text/plain')
        self.send_header('Content-Length', str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        self.log_request_line(status)

    def serve_file(self, full, trickle=False):
        stat = os.stat(full)
        size = stat.st_size
        start, end, status = 0, size - 1, 200
        wanted = self.headers.get('Range', '')
        if wanted.startswith('bytes=') and ',' not in wanted and size > 0:
            first, _, last = wanted[6:].partition('-')
            try:
                if first:
                    start = int(first)
                    end = min(int(last), size - 1) if last else size - 1
                else:
                    start = max(size - int(last), 0)
                if start > end or start >= size:
                    return self.plain(416, b'', [('Content-Range', 'bytes */%d' % size)])
                status = 206
            except ValueError:
                start, end = 0, size - 1
        self.send_response(status)
        self.send_header('Content-Type', TYPES.get(os.path.splitext(full)[1], 'application/octet-stream'))
        self.send_header('Content-Length', str(end - start + 1))
        self.send_header('Accept-Ranges', 'bytes')
        self.send_header('ETag', '"%x-%x"' % (size, int(stat.st_mtime)))
        self.send_header('Last-Modified', email.utils.formatdate(stat.st_mtime, usegmt=True))
        if full.endswith('.htm'):
            self.send_header('Cache-Control', 'max-age=3600')
        if status == 206:
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (start, end, size))
        self.end_headers()
        self.log_request_line(status, wanted)
        if trickle:
            return self.send_trickle(full, start, end - start + 1)
        self.send_bytes(full, start, end - start + 1)

    def send_trickle(self, full, start, count):
        with open(full, 'rb') as source:
            source.seek(start)
            body = source.read(count)
        try:
            for at in range(len(body)):
                if self.server.stopping.wait(2):
                    break
                self.wfile.write(body[at:at + 1])
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        self.close_connection = True

    def send_bytes(self, full, start, count):
        big = count > 65536
        rate = self.server.rate if big else 0
        # Behind a closed gate, a big body that no media element asked for
        # (the program's own fetch, not the player's) stops at its middle
        # and trickles on, too slowly to end soon but never so slowly that
        # the fetch would give it up as stalled or crawling (1.5 KB a
        # second, above the 1 KB a fetch must average over a minute).
        player = self.headers.get('Sec-Fetch-Dest', '') in ('audio', 'video')
        held = count // 2 if big and self.server.gate and not player else count
        with open(full, 'rb') as source:
            source.seek(start)
            began = time.monotonic()
            sent = 0
            try:
                while sent < count:
                    trickling = sent >= held and not os.path.exists(self.server.gate)
                    chunk = source.read(min(1536 if trickling else 65536, count - sent))
                    if not chunk:
                        break
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    sent += len(chunk)
                    if trickling:
                        time.sleep(1)
                    elif rate and sent < count:
                        ahead = sent / rate - (time.monotonic() - began)
                        if ahead > 0:
                            time.sleep(ahead)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                self.close_connection = True

    def raw(self, head, body=b'', close=True):
        self.wfile.write(head + body)
        self.wfile.flush()
        self.log_request_line('raw')
        if close:
            self.close_connection = True

    def hostile(self, name):
        body = b'FLV\x01' + b'x' * 5000
        answers = {
            'huge-header.flv': lambda: self.raw(b'HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nX-Huge: ' +
                                                b'a' * 60000 + b'\r\nContent-Length: %d\r\n\r\n' % len(body), body),
            'nul.flv': lambda: self.raw(b'HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nX-Nul: a\x00b\r\n'
                                        b'Content-Length: %d\r\n\r\n' % len(body), body),
            'no-type.flv': lambda: self.raw(b'HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n' % len(body), body),
            'short.flv': lambda: self.raw(b'HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\n'
                                          b'Content-Length: %d\r\n\r\n' % (len(body) * 2), body),
            'range.flv': lambda: self.raw(b'HTTP/1.1 206 Partial Content\r\nContent-Type: video/x-flv\r\n'
                                          b'Content-Range: bytes 0-99/200\r\nContent-Length: %d\r\n\r\n' % len(body),
                                          body),
            'refused.flv': lambda: self.plain(403, b'no'),
            'stall.flv': self.stall,
            'no-store.png': lambda: self.plain(200, b'x', [('Cache-Control', 'no-store')]),
        }
        answer = answers.get(os.path.basename(name))
        if answer is None:
            # Any other name (slashes, backslashes, dots, Chinese) is a small video.
            return self.raw(b'HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: %d\r\n\r\n' % len(body),
                            body, close=False)
        answer()

    def stall(self):
        # Half the body, then nothing until the server's time runs out.
        self.wfile.write(b'HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: 100000\r\n\r\n' +
                         b'x' * 50000)
        self.wfile.flush()
        self.log_request_line('stall')
        self.server.stopping.wait(self.server.max_seconds)
        self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that drops a kept-alive connection is no fault of the run.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)

    def count_request(self):
        with self.log_lock:
            self.requests += 1
            if self.requests > self.max_requests:
                self.stopping.set()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('root')
    parser.add_argument('port_file')
    parser.add_argument('log')
    parser.add_argument('--tls', nargs=2, metavar=('CERT', 'KEY'))
    parser.add_argument('--rate', type=int, default=0)
    parser.add_argument('--delay-ms', type=int, default=0)
    parser.add_argument('--max-requests', type=int, default=2000)
    parser.add_argument('--max-seconds', type=float, default=300)
    parser.add_argument('--bind', default='127.0.0.1')
    parser.add_argument('--gate', default='', help="until this path exists, big bodies but a player's stop halfway")
    parser.add_argument('--log-headers', action='store_true')
    parser.add_argument('--timeline', default='')
    args = parser.parse_args()
    if not args.bind.startswith('127.'):
        parser.error('the server listens on a loopback address only')
    server = Server((args.bind, 0), Handler)
    server.root = os.path.realpath(args.root)
    server.rate = args.rate
    server.delay = args.delay_ms / 1000
    server.gate = args.gate
    server.log_headers = args.log_headers
    server.max_seconds = args.max_seconds
    server.max_requests = args.max_requests
    server.requests = 0
    server.log_lock = threading.Lock()
    server.log = open(args.log, 'a')
    server.timeline = open(args.timeline, 'a') if args.timeline else None
    server.stopping = threading.Event()
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*args.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(args.port_file + '.tmp', 'w') as port_file:
        port_file.write('%d\n' % server.server_address[1])
    os.rename(args.port_file + '.tmp', args.port_file)
    server.stopping.wait(args.max_seconds)
    sys.exit(0)


if __name__ == '__main__':
    main()
