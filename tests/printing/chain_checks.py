#!/usr/bin/env python3
"""What a printer got from a print chain, read for the chain tests (cups_chains.sh).

  chain_checks.py listen DIR PORT_FILE
      a socket printer on 127.0.0.1: keeps each connection's bytes as DIR/job-N.prn (written
      whole, then named) and writes its port to PORT_FILE; ends on SIGTERM.
  chain_checks.py pwg FILE OUT.pgm
      decodes a PWG raster (PWG 5102.4): prints each page's header fields as NAME=VALUE lines
      and writes the first page as a grey picture.
  chain_checks.py ink PICTURE.pgm BANDS
      the ink (pixels darker than mid-grey) of each band "TOP HEIGHT" (device pixels) of BANDS:
      "left top right bottom" a line, or "none"; then the whole page's, after "page".
  chain_checks.py ps FILE
      what a PostScript job asks of the printer, one a line: "feature KEY OPTION<TAB>CODE" for
      each %%BeginFeature block (its code on one line), "pagesize W H" for each literal
      /PageSize request anywhere, "custom W H" for each custom page size (its numbers
      before the PPD's CustomPageSize code, or foomatic-rip's "PageSize {Width=W Height=H}"), "title TEXT",
      "pages N".
"""
import os
import re
import signal
import socket
import struct
import sys


def listen(folder, port_file):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with open(port_file + ".part", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(port_file + ".part", port_file)
    n = 0
    while True:
        conn, _ = server.accept()
        n += 1
        part = os.path.join(folder, "job-%d.part" % n)
        with conn, open(part, "wb") as out:
            conn.settimeout(120)
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                out.write(data)
        os.rename(part, os.path.join(folder, "job-%d.prn" % n))


# PWG raster page header: big-endian 32-bit fields at these byte offsets.
FIELDS = {
    "HWResolutionX": 276, "HWResolutionY": 280, "MediaPosition": 324,
    "PageSizeW": 352, "PageSizeH": 356, "Width": 372, "Height": 376,
    "BitsPerColor": 384, "BitsPerPixel": 388, "BytesPerLine": 392, "ColorSpace": 400,
    "NumColors": 420,
}
HEADER = 1796


def decode_page(data, at, width, height, bpp, bpl):
    """Returns (grey rows as bytes, the offset after the page)."""
    px = max(bpp // 8, 1)
    if bpp not in (1, 8, 24):
        raise SystemExit("pwg: %d bits per pixel not read here" % bpp)
    # White: 0 bits in black_1, 0xff in sgray and srgb.
    white = b"\x00" if bpp == 1 else b"\xff"
    rows = []
    while len(rows) < height:
        repeat = data[at] + 1
        at += 1
        line = bytearray()
        while len(line) < bpl:
            c = data[at]
            at += 1
            if c == 128:
                line += white * (bpl - len(line))
            elif c < 128:
                line += data[at:at + px] * (c + 1)
                at += px
            else:
                n = (257 - c) * px
                line += data[at:at + n]
                at += n
        line = bytes(line[:bpl])
        if bpp == 1:
            grey = bytes(0 if (line[x >> 3] >> (7 - (x & 7))) & 1 else 255 for x in range(width))
        elif bpp == 24:
            grey = bytes((line[3 * x] * 299 + line[3 * x + 1] * 587 + line[3 * x + 2] * 114) // 1000
                         for x in range(width))
        else:
            grey = line[:width]
        rows.extend([grey] * repeat)
    return rows[:height], at


def pwg(path, out):
    data = open(path, "rb").read()
    if data[:4] != b"RaS2":
        raise SystemExit("pwg: %s is not a PWG raster (starts %r)" % (path, data[:4]))
    at, page = 4, 0
    while at + HEADER <= len(data):
        head = data[at:at + HEADER]
        values = {k: struct.unpack(">I", head[o:o + 4])[0] for k, o in FIELDS.items()}
        page += 1
        print("page=%d" % page)
        for k, v in values.items():
            print("%s=%d" % (k, v))
        rows, at = decode_page(data, at + HEADER, values["Width"], values["Height"],
                               values["BitsPerPixel"], values["BytesPerLine"])
        if page == 1:
            with open(out, "wb") as f:
                f.write(b"P5\n%d %d\n255\n" % (values["Width"], values["Height"]))
                for r in rows:
                    f.write(r)
    print("pages=%d" % page)


def read_pgm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:  # P5 WIDTH HEIGHT MAXVAL, comments between
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P5" or int(fields[3]) > 255:
        raise SystemExit("ink: %s is not an 8-bit grey map" % path)
    width, height = int(fields[1]), int(fields[2])
    at += 1
    return [data[at + y * width:at + (y + 1) * width] for y in range(height)], width


DARK = bytes(1 if v < 128 else 0 for v in range(256))


def ink_box(rows, top, bottom):
    box = None
    for y in range(max(top, 0), min(bottom, len(rows))):
        marks = rows[y].translate(DARK)
        left = marks.find(1)
        if left < 0:
            continue
        right = marks.rfind(1)
        if box is None:
            box = [left, y, right, y]
        else:
            box = [min(box[0], left), box[1], max(box[2], right), y]
    return "none" if box is None else "%d %d %d %d" % tuple(box)


def ink(path, bands):
    rows, _ = read_pgm(path)
    for line in open(bands):
        top, height = (int(v) for v in line.split())
        print(ink_box(rows, top, top + height))
    print("page " + ink_box(rows, 0, len(rows)))


NUM = r"[0-9]+(?:\.[0-9]*)?"


def ps(path):
    text = open(path, "rb").read().decode("latin-1")
    for m in re.finditer(r"%%BeginFeature: *\*(\S+) *([^\r\n]*)[\r\n]+(.*?)%%EndFeature", text, re.S):
        code = " ".join(m.group(3).split())
        print("feature %s %s\t%s" % (m.group(1), m.group(2).strip(), code))
        # A custom size: its numbers before the PPD's code, or (foomatic-rip) in the choice.
        if m.group(1) == "CustomPageSize":
            nums = re.match(r"(%s) +(%s)" % (NUM, NUM), code)
            if nums:
                print("custom %g %g" % tuple(float(v) for v in nums.groups()))
        elif m.group(1) in ("PageSize", "PageRegion") and m.group(2).startswith("{"):
            nums = re.search(r"Width=(%s) +Height=(%s)" % (NUM, NUM), m.group(2))
            if nums:
                print("custom %g %g" % tuple(float(v) for v in nums.groups()))
    for m in re.finditer(r"/PageSize *\[ *(%s) +(%s) *\]" % (NUM, NUM), text):
        print("pagesize %g %g" % tuple(float(v) for v in m.groups()))
    for m in re.finditer(r"^%%Title: *([^\r\n]*)", text, re.M):
        print("title %s" % m.group(1))
    print("pages %d" % len(re.findall(r"^%%Page: ", text, re.M)))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "listen":
        listen(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "pwg":
        pwg(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "ink":
        ink(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "ps":
        ps(sys.argv[2])
    else:
        raise SystemExit(__doc__)
