#!/usr/bin/env python3
"""Static HTTP server for the map tests on 127.0.0.1 and a free port (printed as "PORT n").
Serves the given folder, ignores query strings, and allows any origin, as the public geocoder does."""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Access-Control-Allow-Origin", "*")
        super().end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(
    ("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
