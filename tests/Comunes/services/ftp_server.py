#!/usr/bin/env python3
"""FTP server for the tests (pyftpdlib) on 127.0.0.1 and a free port (printed as "PORT n").
One account, USER PASS, and anonymous logins, whose root is FOLDER (they may write there). With
CERT and KEY it speaks only FTPS (explicit TLS, required on the control and data connections).
Every command received is printed ("<- USER ...")."""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

folder, user, password = sys.argv[1:4]
logging.basicConfig(level=logging.DEBUG, stream=sys.stdout, format="%(message)s")
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, folder, perm="elrw")
authorizer.add_anonymous(folder, perm="elrw")
handler = FTPHandler
if len(sys.argv) > 5:
    from pyftpdlib.handlers import TLS_FTPHandler
    handler = TLS_FTPHandler
    handler.certfile, handler.keyfile = sys.argv[4:6]
    handler.tls_control_required = True
    handler.tls_data_required = True
handler.authorizer = authorizer
handler.auth_failed_timeout = 0.1
server = FTPServer(("127.0.0.1", 0), handler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever()
