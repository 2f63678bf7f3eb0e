#!/usr/bin/env python3
"""A one-document HTTPS server on 127.0.0.1 for the client tests.

Usage: tls_server.py CERT KEY. Listens on a port chosen by the system, prints the port and its own
process id on one line and answers GET /doc.json with a small JSON document (404 otherwise) until it
is terminated.
"""
import http.server
import ssl
import os
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b'{"secure": true}' if self.path == "/doc.json" else b"missing"
        self.send_response(200 if self.path == "/doc.json" else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], os.getpid(), flush=True)
    server.serve_forever()


main()
