#!/usr/bin/env python3
"""Stands between clients and cupsd on Unix sockets and forwards both ways, except that the
connection carrying the first Send-Document request is cut as that request begins: a server
that goes away in the middle of a job, after the job was created. Later connections are
forwarded whole, so a client can still cancel the job.

Usage: cups_cut_proxy.py LISTEN_SOCKET SERVER_SOCKET
"""
import os
import socket
import sys
import threading

LISTEN, SERVER = sys.argv[1], sys.argv[2]
# The start of an IPP request for Send-Document: the version (2.0 or 1.1), operation 6.
SEND_DOCUMENT = (b"\x02\x00\x00\x06", b"\x01\x01\x00\x06")
cut = threading.Event()


def close(*sockets):
    for s in sockets:
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def pump(src, dst, watch):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            if watch and not cut.is_set() and any(m in data for m in SEND_DOCUMENT):
                cut.set()
                print("cut a connection at Send-Document", flush=True)
                break
            dst.sendall(data)
    except OSError:
        pass
    close(src, dst)


def main():
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(LISTEN)
    os.chmod(LISTEN, 0o777)
    listener.listen(16)
    while True:
        client, _ = listener.accept()
        upstream = socket.socket(socket.AF_UNIX)
        upstream.connect(SERVER)
        threading.Thread(target=pump, args=(client, upstream, True), daemon=True).start()
        threading.Thread(target=pump, args=(upstream, client, False), daemon=True).start()


main()
