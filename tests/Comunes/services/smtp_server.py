#!/usr/bin/env python3
"""SMTP server for the tests, on 127.0.0.1 and a free port (printed as "PORT n").

Every accepted message is stored in the mail folder as N.eml with N.json beside it (envelope,
whether the session ran over TLS, the user that logged in).
  --tls CERT KEY      offer STARTTLS
  --auth USER PASS    offer AUTH PLAIN/LOGIN (after STARTTLS when --tls is given); every
                      login tried is printed ("AUTH user")
  --close-on N        the N-th DATA (counting from 1) answers 421 and closes the connection
  --reject ADDR       refuse this recipient with 550
  --silent-on N       the N-th DATA (counting from 1) takes the message and never answers
  --silent-quit       QUIT is never answered
  --smtputf8          offer SMTPUTF8 (addresses with letters outside ASCII before the at sign)
Every connection is printed ("CONNECT n").
"""
import argparse
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


class Handler:
    def __init__(self, args):
        self.args = args
        self.count = 0
        self.data_calls = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in (self.args.reject or []):
            return "550 No such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.data_calls += 1
        if self.args.silent_on and self.data_calls in self.args.silent_on:
            print("SILENT %d" % self.data_calls, flush=True)
            await asyncio.get_running_loop().create_future()  # never done
        if self.args.close_on and self.data_calls in self.args.close_on:
            transport = server.transport
            asyncio.get_running_loop().call_later(0.05, transport.close)
            return "421 Closing connection"
        self.count += 1
        base = os.path.join(self.args.maildir, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        info = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                "tls": session.ssl is not None,
                "login": session.auth_data if session.authenticated else None}
        with open(base + ".json", "w") as f:
            json.dump(info, f)
        return "250 Message accepted"


class SilentQuitSMTP(SMTP):
    async def smtp_QUIT(self, arg):
        print("QUIT", flush=True)
        await asyncio.get_running_loop().create_future()  # never done


def main():
    p = argparse.ArgumentParser()
    p.add_argument("maildir")
    p.add_argument("--tls", nargs=2)
    p.add_argument("--auth", nargs=2)
    p.add_argument("--close-on", type=int, action="append")
    p.add_argument("--reject", action="append")
    p.add_argument("--silent-on", type=int, action="append")
    p.add_argument("--silent-quit", action="store_true")
    p.add_argument("--smtputf8", action="store_true")
    args = p.parse_args()

    handler = Handler(args)
    context = None
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls[0], args.tls[1])

    def authenticator(server, session, envelope, mechanism, auth_data):
        print("AUTH %s" % auth_data.login.decode(), flush=True)
        ok = (auth_data.login.decode(), auth_data.password.decode()) == tuple(args.auth)
        return AuthResult(success=ok, handled=False,
                          auth_data=auth_data.login.decode() if ok else None)

    connections = [0]

    def factory():
        connections[0] += 1
        print("CONNECT %d" % connections[0], flush=True)
        kw = {"tls_context": context, "require_starttls": False,
              "enable_SMTPUTF8": args.smtputf8}
        if args.auth:
            kw.update(authenticator=authenticator, auth_require_tls=bool(args.tls))
        else:
            kw.update(auth_require_tls=False)
        return (SilentQuitSMTP if args.silent_quit else SMTP)(handler, hostname="kvtest", **kw)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


main()
