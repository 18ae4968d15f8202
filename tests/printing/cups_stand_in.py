#!/usr/bin/env python3
"""A print server that goes wrong on purpose: it listens on a Unix socket and forwards every
HTTP request to a real cupsd, except the IPP requests of the chosen operations, where it
injects one fault. The operation is read from the IPP request in the body, so the fault can
hit the printer list and leave Create-Job alone, or the other way round; everything else
(a cancel on a fresh connection, the search for a job) still reaches cupsd.

Usage: cups_stand_in.py LISTEN_SOCKET CUPSD_SOCKET FAULT OPERATIONS

FAULT is one of:
  pass          forward everything
  stall         stop reading the request once its operation is known, never answer
  cut           close the client's connection once the operation is known
  hold-answer   forward the request, keep cupsd's answer back, never answer
  lose-answer   forward the request, close the client's connection instead of answering
  redirect      301 to the same place on this server
  401 403 500   that HTTP status (401 asks for Basic authentication)
  garbage       bytes that are not HTTP, then close
OPERATIONS: names or numbers of IPP operations, comma-separated (e.g. Create-Job,0x4002), or
"any". Each request is logged on stdout: "forward METHOD PATH OPERATION [chunked]
[100-continue]" or "fault FAULT at OPERATION".

Keep-alive, chunked request bodies and Expect: 100-continue are handled: the stand-in answers
the 100 itself (it must see the body before deciding) and does not pass Expect on.
"""
import os
import socket
import sys
import threading

OPERATIONS = {
    "Create-Job": 0x0005, "Send-Document": 0x0006, "Cancel-Job": 0x0008,
    "Get-Job-Attributes": 0x0009, "Get-Jobs": 0x000A, "Get-Printer-Attributes": 0x000B,
    "CUPS-Get-Default": 0x4001, "CUPS-Get-Printers": 0x4002, "CUPS-Get-Classes": 0x4005,
}
NAMES = {v: k for k, v in OPERATIONS.items()}
FAULTS = ("pass", "stall", "cut", "hold-answer", "lose-answer", "redirect", "401", "403", "500",
          "garbage")


class Closed(Exception):
    pass


class Reader:
    """Buffered reads from a socket; Closed at an early end."""

    def __init__(self, sock):
        self.sock, self.buf = sock, b""

    def _more(self):
        data = self.sock.recv(65536)
        if not data:
            raise Closed()
        self.buf += data

    def until(self, mark):  # up to and including MARK
        while mark not in self.buf:
            self._more()
        at = self.buf.index(mark) + len(mark)
        out, self.buf = self.buf[:at], self.buf[at:]
        return out

    def exactly(self, n):
        while len(self.buf) < n:
            self._more()
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def some(self, limit):
        if not self.buf:
            self._more()
        out, self.buf = self.buf[:limit], self.buf[limit:]
        return out

    def rest(self):  # up to the end of the stream
        try:
            while True:
                self._more()
        except Closed:
            out, self.buf = self.buf, b""
            return out


class Message:
    """An HTTP head and its body's framing; the body is read piece by piece as raw bytes
    (forwarded as they came) and their data."""

    def __init__(self, reader, head, request):
        self.reader, self.head = reader, head
        lines = head.decode("latin-1").split("\r\n")
        self.start = lines[0].split(" ", 2)
        self.fields = [tuple(s.strip() for s in ln.split(":", 1)) for ln in lines[1:] if ":" in ln]
        coding = self.field("transfer-encoding").lower()
        length = self.field("content-length")
        self.chunked = "chunked" in coding
        self.left = int(length) if length.isdigit() else None
        # A request without a length has no body; an answer without one ends with the connection.
        self.to_close = not self.chunked and self.left is None and not request
        if request and self.left is None and not self.chunked:
            self.left = 0
        self.done = not self.chunked and self.left == 0

    def field(self, name):
        return next((v for k, v in self.fields if k.lower() == name), "")

    def piece(self):  # -> (raw, data)
        if self.chunked:
            size_line = self.reader.until(b"\r\n")
            size = int(size_line.split(b";")[0].strip() or b"0", 16)
            if size == 0:  # then trailer fields up to an empty line
                raw, line = size_line, b""
                while line != b"\r\n":
                    line = self.reader.until(b"\r\n")
                    raw += line
                self.done = True
                return raw, b""
            data = self.reader.exactly(size)
            return size_line + data + self.reader.exactly(2), data
        if self.to_close:
            self.done = True
            data = self.reader.rest()
            return data, data
        data = self.reader.some(min(self.left, 65536))
        self.left -= len(data)
        self.done = self.left == 0
        return data, data

    def rest(self):
        raw = b""
        while not self.done:
            raw += self.piece()[0]
        return raw


def read_message(reader, request):
    try:
        head = reader.until(b"\r\n\r\n")
    except Closed:
        if reader.buf:
            raise
        return None
    return Message(reader, head, request)


def answer(status, extra=""):
    return (f"HTTP/1.1 {status}\r\n{extra}Content-Length: 0\r\n\r\n").encode("latin-1")


class Connection:
    """One client connection, with its own connection to cupsd opened when first needed."""

    def __init__(self, client, cupsd_path, fault, ops):
        self.client, self.cupsd_path, self.fault, self.ops = client, cupsd_path, fault, ops
        self.upstream = None
        self.up_reader = None

    def forward(self, req, head, raw):  # -> cupsd's final answer, raw
        if self.upstream is None:
            self.upstream = socket.socket(socket.AF_UNIX)
            self.upstream.connect(self.cupsd_path)
            self.up_reader = Reader(self.upstream)
        self.upstream.sendall(head + raw + req.rest())
        while True:
            resp = read_message(self.up_reader, False)
            if resp is None:
                raise Closed()
            body = resp.rest()
            if not resp.start[1].startswith("1"):  # skip interim answers
                break
        if resp.to_close or resp.field("connection").lower() == "close":
            self.upstream.close()
            self.upstream = None
        return resp.head + body, resp

    def serve(self):
        reader = Reader(self.client)
        while True:
            req = read_message(reader, True)
            if req is None:
                return
            expect = req.field("expect").lower() == "100-continue"
            if expect:
                self.client.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            head = b"".join(ln + b"\r\n" for ln in req.head.split(b"\r\n")[:-2]
                            if not ln.lower().startswith(b"expect:")) + b"\r\n"
            raw, data = b"", b""
            while len(data) < 4 and not req.done:
                r, d = req.piece()
                raw, data = raw + r, data + d
            op = int.from_bytes(data[2:4], "big") if len(data) >= 4 else None
            name = "-" if op is None else NAMES.get(op, hex(op))
            if op is None or self.fault == "pass" or not ("any" in self.ops or op in self.ops):
                print(f"forward {' '.join(req.start[:2])} {name}" + " chunked" * req.chunked
                      + " 100-continue" * expect, flush=True)
                reply, resp = self.forward(req, head, raw)
                self.client.sendall(reply)
                if resp.to_close or resp.field("connection").lower() == "close":
                    return
                continue
            print(f"fault {self.fault} at {name}", flush=True)
            if self.fault == "stall":
                threading.Event().wait()  # never reads on, never answers
            if self.fault == "cut":
                return
            if self.fault in ("hold-answer", "lose-answer"):
                self.forward(req, head, raw)
                if self.fault == "hold-answer":
                    threading.Event().wait()
                return
            req.rest()
            if self.fault == "garbage":
                self.client.sendall(b"\x16\x03\x01\x02\x00 this is no print server \x00\xff\r\n"
                                    b"\xfe\xfd more of it\r\n\r\n")
                return
            self.client.sendall({
                "redirect": answer("301 Moved Permanently",
                                   f"Location: http://localhost{req.start[1]}\r\n"),
                "401": answer("401 Unauthorized", 'WWW-Authenticate: Basic realm="CUPS"\r\n'),
                "403": answer("403 Forbidden"),
                "500": answer("500 Internal Server Error"),
            }[self.fault])

    def run(self):
        try:
            self.serve()
        except (Closed, OSError, ValueError, IndexError):
            pass
        for s in (self.client, self.upstream):
            if s is not None:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()


def main():
    if len(sys.argv) != 5 or sys.argv[3] not in FAULTS:
        sys.exit(__doc__)
    listen, cupsd_path, fault = sys.argv[1:4]
    ops = {"any"} if sys.argv[4] == "any" else \
        {OPERATIONS[o] if o in OPERATIONS else int(o, 0) for o in sys.argv[4].split(",")}
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(listen)
    os.chmod(listen, 0o777)
    listener.listen(64)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=Connection(client, cupsd_path, fault, ops).run, daemon=True).start()


main()
