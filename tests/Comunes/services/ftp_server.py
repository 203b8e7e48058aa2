#!/usr/bin/env python3
"""FTP server for the tests (pyftpdlib) on 127.0.0.1 and a free port (printed as "PORT n").
One account, USER PASS, whose root is FOLDER (it may write there)."""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

folder, user, password = sys.argv[1:4]
logging.basicConfig(level=logging.INFO, stream=sys.stdout, format="%(message)s")
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, folder, perm="elrw")
handler = FTPHandler
handler.authorizer = authorizer
handler.auth_failed_timeout = 0.1
server = FTPServer(("127.0.0.1", 0), handler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever()
