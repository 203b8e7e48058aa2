#!/usr/bin/env python3
"""Draws the program's small command images as PNG files (16 and 24 pixels) and writes
kv_icons.qrc. Run it from this folder after changing a drawing: python3 make_icons.py"""
import math, os, struct, zlib

SS = 4  # supersampling


class Canvas:
    def __init__(self, size):
        self.n = size * SS
        self.size = size
        self.px = [[(0, 0, 0, 0)] * self.n for _ in range(self.n)]

    def _put(self, x, y, c):
        if 0 <= x < self.n and 0 <= y < self.n:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        s = self.n / 16.0
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                self._put(x, y, c)

    def frame(self, x0, y0, x1, y1, c, w=1.0):
        self.rect(x0, y0, x1, y0 + w, c)
        self.rect(x0, y1 - w, x1, y1, c)
        self.rect(x0, y0, x0 + w, y1, c)
        self.rect(x1 - w, y0, x1, y1, c)

    def line(self, x0, y0, x1, y1, c, w=1.6):
        s = self.n / 16.0
        r = w * s / 2
        lx, ly = (x1 - x0) * s, (y1 - y0) * s
        L2 = lx * lx + ly * ly or 1
        for y in range(self.n):
            for x in range(self.n):
                px, py = x + 0.5 - x0 * s, y + 0.5 - y0 * s
                t = max(0, min(1, (px * lx + py * ly) / L2))
                dx, dy = px - t * lx, py - t * ly
                if dx * dx + dy * dy <= r * r:
                    self._put(x, y, c)

    def disc(self, cx, cy, rad, c):
        s = self.n / 16.0
        for y in range(self.n):
            for x in range(self.n):
                if (x + 0.5 - cx * s) ** 2 + (y + 0.5 - cy * s) ** 2 <= (rad * s) ** 2:
                    self._put(x, y, c)

    def ring(self, cx, cy, rad, c, w=1.4):
        s = self.n / 16.0
        for y in range(self.n):
            for x in range(self.n):
                d = math.hypot(x + 0.5 - cx * s, y + 0.5 - cy * s)
                if abs(d - rad * s) <= w * s / 2:
                    self._put(x, y, c)

    def poly(self, pts, c):
        s = self.n / 16.0
        P = [(a * s, b * s) for a, b in pts]
        for y in range(self.n):
            yy = y + 0.5
            xs = []
            for i in range(len(P)):
                (ax, ay), (bx, by) = P[i], P[(i + 1) % len(P)]
                if (ay <= yy < by) or (by <= yy < ay):
                    xs.append(ax + (yy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(xs[i]), int(xs[i + 1]) + 1):
                    self._put(x, y, c)

    def png(self, path):
        rows = []
        for y in range(self.size):
            row = bytearray([0])
            for x in range(self.size):
                acc = [0, 0, 0, 0]
                for dy in range(SS):
                    for dx in range(SS):
                        r, g, b, a = self.px[y * SS + dy][x * SS + dx]
                        acc[0] += r * a; acc[1] += g * a; acc[2] += b * a; acc[3] += a
                a = acc[3] // (SS * SS)
                if acc[3]:
                    row += bytes([acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3], a])
                else:
                    row += bytes([0, 0, 0, 0])
            rows.append(bytes(row))
        raw = b"".join(rows)

        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(data)


BLACK = (40, 40, 40, 255); WHITE = (255, 255, 255, 255); GREY = (150, 150, 150, 255)
RED = (200, 40, 40, 255); GREEN = (40, 150, 50, 255); BLUE = (40, 90, 180, 255)
YELLOW = (240, 200, 60, 255); ORANGE = (230, 140, 40, 255); NAVY = (20, 40, 110, 255)
PAPER = (250, 250, 245, 255); BROWN = (150, 100, 50, 255)


def page(c):
    c.poly([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)], PAPER)
    c.line(3, 1, 10, 1, GREY, 1); c.line(10, 1, 13, 4, GREY, 1); c.line(13, 4, 13, 15, GREY, 1)
    c.line(13, 15, 3, 15, GREY, 1); c.line(3, 15, 3, 1, GREY, 1)


def d_new(c):
    page(c); c.rect(9, 9, 15, 11, GREEN); c.rect(11, 7, 13, 13, GREEN)

def d_edit(c):
    page(c); c.line(6, 13, 14, 5, ORANGE, 2.6); c.line(5, 14, 6.5, 12.5, BLACK, 1.4)

def d_delete(c):
    c.line(3, 3, 13, 13, RED, 2.8); c.line(13, 3, 3, 13, RED, 2.8)

def d_print(c):
    c.rect(4, 1, 12, 6, PAPER); c.frame(4, 1, 12, 6, GREY)
    c.rect(1, 6, 15, 12, GREY); c.rect(2, 7, 14, 11, (200, 200, 200, 255))
    c.rect(4, 10, 12, 15, PAPER); c.frame(4, 10, 12, 15, GREY); c.rect(12, 8, 13.5, 9, GREEN)

def d_close(c):
    c.rect(3, 1, 13, 15, BROWN); c.rect(4, 2, 12, 14, (190, 140, 80, 255)); c.disc(10, 8, 1, YELLOW)

def d_clearfilter(c):
    c.poly([(1, 2), (12, 2), (8, 8), (8, 14), (5, 12), (5, 8)], BLUE)
    c.line(10, 10, 15, 15, RED, 2); c.line(15, 10, 10, 15, RED, 2)

def d_stretch(c):
    c.rect(1, 4, 15, 12, PAPER); c.frame(1, 4, 15, 12, GREY)
    c.line(3, 8, 13, 8, BLUE, 1.4); c.poly([(2, 8), (5, 5.5), (5, 10.5)], BLUE)
    c.poly([(14, 8), (11, 5.5), (11, 10.5)], BLUE)

def d_view(c):
    c.ring(6.5, 6.5, 4.2, BLUE, 1.8); c.disc(6.5, 6.5, 3.3, (210, 230, 255, 255))
    c.line(9.5, 9.5, 14.5, 14.5, BLACK, 2.6)

def d_accept(c):
    c.line(2, 8.5, 6, 12.5, GREEN, 2.8); c.line(6, 12.5, 14, 3.5, GREEN, 2.8)

def d_cancel(c):
    c.ring(8, 8, 5.5, RED, 2.2); c.line(4.2, 11.8, 11.8, 4.2, RED, 2.2)

def d_open(c):
    c.poly([(1, 4), (6, 4), (7, 5), (14, 5), (14, 14), (1, 14)], (220, 180, 70, 255))
    c.poly([(3, 8), (16, 8), (14, 14), (1, 14)], YELLOW)

def d_paste(c):
    c.rect(2, 2, 12, 15, BROWN); c.rect(5, 1, 9, 3.5, GREY)
    c.rect(7, 6, 15, 15, PAPER); c.frame(7, 6, 15, 15, GREY)
    c.line(9, 9, 13, 9, GREY, 0.9); c.line(9, 11, 13, 11, GREY, 0.9); c.line(9, 13, 12, 13, GREY, 0.9)

def d_charts(c):
    c.line(1.5, 1, 1.5, 15, BLACK, 1); c.line(1, 14.5, 15, 14.5, BLACK, 1)
    c.rect(3, 9, 6, 14, BLUE); c.rect(7, 4, 10, 14, RED); c.rect(11, 7, 14, 14, GREEN)

def d_exit(c):
    d_close(c); c.line(9, 8, 15, 8, RED, 1.8); c.poly([(16, 8), (13, 5), (13, 11)], RED)

def d_options(c):
    c.ring(8, 8, 4.5, GREY, 3); c.disc(8, 8, 1.8, WHITE)
    for k in range(8):
        a = k * math.pi / 4
        c.line(8 + 5 * math.cos(a), 8 + 5 * math.sin(a), 8 + 7 * math.cos(a), 8 + 7 * math.sin(a), GREY, 2.2)

def d_about(c):
    c.disc(8, 8, 7, BLUE); c.rect(7, 7, 9, 13, WHITE); c.disc(8, 4.5, 1.2, WHITE)

def d_welcome(c):
    c.poly([(8, 1), (15, 8), (13, 8), (13, 15), (3, 15), (3, 8), (1, 8)], ORANGE)
    c.rect(7, 10, 9.5, 15, BROWN)

def d_table(c):
    c.rect(1, 2, 15, 14, WHITE); c.rect(1, 2, 15, 5, BLUE); c.frame(1, 2, 15, 14, NAVY)
    for y in (8, 11): c.line(1, y, 15, y, GREY, 0.8)
    c.line(6, 5, 6, 14, GREY, 0.8)

def d_record(c):
    page(c)
    for y in (5, 8, 11): c.line(5, y, 11, y, BLUE, 1.0)

def d_mail(c):
    c.rect(1, 3.5, 15, 12.5, PAPER); c.frame(1, 3.5, 15, 12.5, GREY)
    c.line(1.5, 4, 8, 9, BLUE, 1.2); c.line(8, 9, 14.5, 4, BLUE, 1.2)

def d_web(c):
    c.disc(8, 8, 6.5, (210, 230, 255, 255)); c.ring(8, 8, 6.5, BLUE, 1.2)
    c.line(1.5, 8, 14.5, 8, BLUE, 0.9); c.line(8, 1.5, 8, 14.5, BLUE, 0.9)
    c.ring(8, 8, 3.2, BLUE, 0.9)

def d_receipt(c):
    # A receipt sent to the bank: a slip with lines and a bank's blue band.
    c.poly([(2, 2), (14, 2), (14, 14), (2, 14)], PAPER); c.frame(2, 2, 14, 14, GREY)
    c.rect(2, 2, 14, 5, BLUE)
    for y in (8, 10.5): c.line(4, y, 12, y, GREY, 0.9)
    c.line(9, 13, 12, 13, BLACK, 1.2)

def d_exported(c):
    # In the accounting files: a ledger with a green tick.
    c.rect(2, 1, 13, 15, NAVY); c.rect(3.5, 2, 12, 14, (210, 220, 240, 255))
    c.line(4.5, 8.5, 7.5, 11.5, GREEN, 2.4); c.line(7.5, 11.5, 14, 4.5, GREEN, 2.4)

def d_window(c):
    c.rect(1, 2, 15, 14, WHITE); c.rect(1, 2, 15, 5, NAVY); c.frame(1, 2, 15, 14, NAVY)


DRAWINGS = {n[2:]: f for n, f in list(globals().items()) if n.startswith("d_")}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    files = []
    for name, draw in sorted(DRAWINGS.items()):
        for size, suffix in ((16, ""), (24, "-24")):
            c = Canvas(size)
            draw(c)
            fn = f"{name}{suffix}.png"
            c.png(os.path.join(here, fn))
            files.append(fn)
    with open(os.path.join(here, "kv_icons.qrc"), "w") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/icons">\n')
        for fn in files:
            f.write(f'  <file>{fn}</file>\n')
        f.write("</qresource>\n</RCC>\n")
