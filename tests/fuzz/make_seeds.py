#!/usr/bin/env python3
"""Writes the binary seeds of the fuzz corpus (TIFF, .hbin and the raw image
layouts) from the layout rules of the formats: a 16 x 12 image, 16-bit
pixels. Text seeds are kept as written. Run from any directory:
  python3 tests/fuzz/make_seeds.py
"""
import os
import struct

ROWS, COLS = 16, 12
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    folder = os.path.join(here, target, "seed")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def pixels(big=False, column_order=False):
    fmt = ">H" if big else "<H"
    order = ([(r, c) for c in range(COLS) for r in range(ROWS)] if column_order
             else [(r, c) for r in range(ROWS) for c in range(COLS)])
    return b"".join(struct.pack(fmt, (r * 37 + c * 11) % 4000) for r, c in order)


def tiff():
    # Little-endian header, pixels row after row from byte 8, then one
    # directory: width, height, 16 bits, no compression, strip offset,
    # one sample a pixel.
    data = pixels()
    ifd = 8 + len(data)
    entries = [(256, 3, 1, COLS), (257, 3, 1, ROWS), (258, 3, 1, 16), (259, 3, 1, 1), (273, 4, 1, 8), (277, 3, 1, 1)]
    out = b"II" + struct.pack("<HI", 42, ifd) + data + struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        out += struct.pack("<HHII", tag, kind, count, value)
    return out + struct.pack("<I", 0)


def hbin(frames=2):
    def i6(v):
        return "%6d" % v
    body = ("Title: fuzz seed\nN_Frames: " + i6(frames) + "\nNbits:   16\nNrow-Ncol: " + i6(ROWS) + i6(COLS) +
            "\nInstrument_Name: SEED\nDetector_Type: FLAT\nColRow_Order: Column_Order\n"
            "Pixel_size_h(mm):      0.20000\nPixel_size_v(mm):      0.20000\n"
            "Sample_Detector_Dist(mm):      100.000\nLambda range(angstroms):      0.80000      5.00000\n"
            "Scan_Type: ACQ\nN_motors:      1\nMotor item #  1 (Phi):     10.000000~Degrees\n")
    # The "Image Offset: " and "Header_Length: " lines are 27 and 28 bytes.
    length = len(body) + 27 + 28
    text = "Image Offset: " + i6(length + 4) + " bytes\n" + "Header_Length: " + i6(length) + " bytes\n" + body
    out = text.encode()
    for f in range(frames):
        out += struct.pack("<f", 10.0 + f) + pixels(column_order=True)
    return out


put("tiff", "small.tif", tiff())
put("hbin", "two_frames.hbin", hbin())
put("image", "hbin", b"@.hbin\n" + hbin(1))
put("image", "tif", b"@.tif\n" + tiff())
put("image", "raw", b"@.raw\n" + pixels(big=True, column_order=True))
put("image", "reo", b"@.reo\n" + pixels(column_order=True))
put("image", "bin", b"@.bin\n" + struct.pack("<II", ROWS, COLS) + pixels(column_order=True))
put("image", "bn", b"@.bn\n" + b"".join(struct.pack("<i", (k * 7) % 5000) for k in range(ROWS * COLS)))


# ---- instrument run files, block by block in the instruments' layout:
# a line of ten block letters, a line of I8 counts, then the block.
def i8(values):
    return "".join("%8d" % v for v in values)


def e16(v):
    # E16.8 as Fortran writes it: 0.xxxxxxxxE+yy, right-aligned.
    if v == 0:
        return "%16s" % "0.00000000E+00"
    import math
    exp = int(math.floor(math.log10(abs(v)))) + 1
    mant = v / 10 ** exp
    if round(abs(mant), 8) >= 1.0:
        mant /= 10
        exp += 1
    return "%16s" % ("%s0.%08dE%+03d" % ("-" if mant < 0 else "", round(abs(mant) * 1e8), exp))


class Numor:
    def __init__(self):
        self.lines = []

    def r(self, numor):
        self.lines += ["R" * 10, i8([numor, 0, 0])]

    def a(self, text):
        self.lines += ["A" * 10, i8([len(text), 0])]
        self.lines += [text[i:i + 80] for i in range(0, len(text), 80)]

    def s(self):
        self.lines += ["S" * 10, i8([1, 0, 0, 0, 0, 0])]

    def f(self, v):
        self.lines += ["F" * 10, i8([len(v), 0])]
        for i in range(0, len(v), 5):
            self.lines.append("".join(e16(x) for x in v[i:i + 5]))

    def i(self, v):
        self.lines += ["I" * 10, i8([len(v), 0])]
        for k in range(0, len(v), 10):
            self.lines.append(i8(v[k:k + 10]))

    def text(self, variant):
        return ("@" + variant + "\n" + "\n".join(self.lines) + "\n").encode()


def values(n, given):
    v = [0.0] * n
    for k, x in given.items():
        v[k - 1] = x
    return v


k7q = Numor()
k7q.r(100)
k7q.a("K7Q exp_name  16-Dec-26")
k7q.a("a K7Q title")
k7q.s()
k7q.f(values(50, {18: 2.4, 46: 1.5}))
k7q.i([int(x) for x in values(24, {4: 1, 5: 1, 7: 2, 24: 3})])
k7q.i([500, 2000, 10000, 1, 2, 3, 700, 4000, 10100, 4, 5, 6])
put("runfile", "k7q", k7q.text("K7Q"))

m7 = Numor()
m7.r(4023)
m7.a("M7  exp_name  16-Dec-26 10:00:00")
m7.a("crystal title".ljust(72) + "omega")
m7.i([int(x) for x in values(31, {2: 2, 4: 1, 5: 3, 7: 2, 24: 4})])
m7.f(values(50, {9: 1, 10: 2, 11: 3, 12: 4, 13: 5, 14: 6, 15: 7, 16: 8, 17: 9, 18: 1.2}))
for k in (1, 2):
    m7.s()
    m7.f([1000.0 * k + v for v in range(6)])
    m7.i([10 * k + i for i in range(4)])
put("runfile", "m7", m7.text("M7"))
put("runfile", "cal_k7q", ("@CAL_K7Q\ntitle\n" + " ".join(str(d) for d in range(25)) + "\n" +
                           " ".join("-1" if d == 4 else "0.9" for d in range(25)) + "\n").encode())
put("runfile", "cal_p48", b"@CAL_P48\nP48 cells (3)\n3.0 1.0\n2.0\n2.0 0.0 1.0\n")
put("runinfo", "k7q", k7q.text("K7Q"))
put("runinfo", "m7", m7.text("M7"))

# ---- a job opened from the File menu: the job file, then the files it
# names after "--- name" lines; the image goes last, its bytes running to
# the end of the input.
job = ("TITLE nickel\nCell 3.52 3.52 3.52 90 90 90\nSPGR F m -3 m\nORIENT 10 20 30\nINSTRM small.inf\n"
       "IMAGE_DIRECTORY .\nIMAGE_FILES 2\nimg_010.hbin\nimg_missing.hbin\nPEAKS_FILE img_010_peaks.inf\n")
instrument = ("DET_TYPE    Rec\nDIST_DET      100.000\nDIM_XZP         2.400    3.200    %d    %d\n"
              "RESOL           1.000\nWAV_LIMITS      0.800    5.000\nEND\n" % (COLS, ROWS))
job_peaks = ("NUMBER OF DATA SETS:  1\nNEW DATA SET :    img_010.hbin\nSPINDLE    10.0000     2  reflections\n"
             "     0.1000     0.2000        1    1    1           100.\n"
             "    -0.3000     0.4000        0    0    0            50.\n")
put("jobopen", "job_with_image", (job + "--- small.inf\n" + instrument + "--- img_010_peaks.inf\n" + job_peaks +
                                  "--- img_010.hbin\n").encode() + hbin(1))
put("jobopen", "no_instrument_file", (job.replace("small.inf", "gone.inf") + "--- img_010.hbin\n").encode() + hbin(1))
