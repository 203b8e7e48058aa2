#!/usr/bin/env python3
"""Prints the structure of a MIME message file as JSON: headers, part tree, decoded text bodies."""
import email
import email.policy
import hashlib
import json
import sys


def node(part):
    n = {
        "type": part.get_content_type(),
        "cte": (part.get("Content-Transfer-Encoding") or "").lower(),
        "cid": part.get("Content-ID") or "",
        "disposition": part.get_content_disposition() or "",
        "filename": part.get_filename() or "",
        "defects": [type(d).__name__ for d in part.defects],
    }
    if part.is_multipart():
        n["root_type"] = part.get_param("type") or ""
        n["children"] = [node(p) for p in part.iter_parts()]
    elif part.get_content_maintype() == "text":
        n["charset"] = part.get_content_charset() or ""
        n["text"] = part.get_content()
    else:
        data = part.get_payload(decode=True) or b""
        n["size"] = len(data)
        n["sha1"] = hashlib.sha1(data).hexdigest()
    return n


def main():
    raw = open(sys.argv[1], "rb").read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    headers = {k.lower(): str(v) for k, v in msg.items()}
    out = {"headers": headers, "tree": node(msg),
           "bare_lf": b"\n" in raw.replace(b"\r\n", b""),
           "max_line": max((len(l) for l in raw.split(b"\r\n")), default=0)}
    json.dump(out, sys.stdout, ensure_ascii=False)


main()
