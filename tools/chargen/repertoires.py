"""The contents of the runtime repertoires: which character each point holds.

Single-byte scripts: points 0-127 are the ISO 8859 layout (point = byte - 0x80),
points 128-255 the Windows code page characters the layout lacks, at their byte.
Double-byte scripts: the grids of the converters, filled from the code pages.
Every character is given as (code point after folding, code point as published).
"""
import unicodedata

from sources import Icu, Iconv

# Code points whose canonical decomposition is one character: encoded as it.
FOLDED = ([0x0387, 0x1F71, 0x1F73, 0x1F75, 0x1F77, 0x1F79, 0x1F7B, 0x1F7D, 0x1FBB, 0x1FBE, 0x1FC9,
           0x1FCB, 0x1FD3, 0x1FDB, 0x1FE3, 0x1FEB, 0x1FEE, 0x1FF9, 0x1FFB, 0x1FFD, 0x2126, 0x212B,
           0x2329, 0x232A]
          + list(range(0xF900, 0xFA0E)) + [0xFA10, 0xFA12] + list(range(0xFA15, 0xFA1F))
          + [0xFA20, 0xFA22, 0xFA25, 0xFA26] + list(range(0xFA2A, 0xFA2E)) + list(range(0xFA30, 0xFA6B)))


def fold_target(u):
    decomposition = unicodedata.decomposition(chr(u)).split()
    assert len(decomposition) == 1 and not decomposition[0].startswith("<"), hex(u)
    return int(decomposition[0], 16)


FOLDINGS = {u: fold_target(u) for u in FOLDED}


def character(u):
    """(folded, published) for a decoded code point, or None."""
    if u is None:
        return None
    return (FOLDINGS.get(u, u), u)


# --- single-byte scripts ---------------------------------------------------

class SingleByteScript:
    def __init__(self, name, iso_part, code_page, iso_overrides, cp_overrides=None, collating=0x5A,
                 combining=None, alternative_non_iso=False):
        self.name = name
        self.iso_part = iso_part
        self.code_page = code_page
        self.iso_overrides = iso_overrides
        self.cp_overrides = cp_overrides or {}
        self.collating = collating
        self.combining = combining  # (ranges, classes) in points
        self.alternative_non_iso = alternative_non_iso

    def layout(self):
        iso = Iconv(f"ISO-8859-{self.iso_part}")
        points = []
        for byte in range(0x80, 0x100):
            u = iso.decode(bytes([byte])) if byte >= 0xA0 else None
            if byte in self.iso_overrides:
                u = self.iso_overrides[byte]
            points.append(u)
        return points

    def code_page_chars(self):
        cp = Iconv(f"CP{self.code_page}")
        chars = {}
        for byte in range(0x80, 0x100):
            u = cp.decode(bytes([byte]))
            if u is not None and 0x80 <= u <= 0x9F:
                u = None  # C1 controls: undefined in the published tables
            if byte in self.cp_overrides:
                u = self.cp_overrides[byte]
            if u is not None:
                chars[byte] = u
        return chars

    def build(self):
        layout = self.layout()
        cp = self.code_page_chars()
        in_layout = {u: p for p, u in enumerate(layout) if u is not None}
        extension = {byte: u for byte, u in cp.items() if u not in in_layout}
        size = max(extension) + 1 if extension else 128
        points = [None] * size
        for p, u in enumerate(layout):
            points[p] = character(u)
        for byte, u in extension.items():
            points[byte] = character(u)
        native_of = {u: byte for byte, u in cp.items()}
        self.repertoire_to_native = [native_of.get(u, 0) if u is not None else 0 for u in layout]
        self.native_to_repertoire = []
        for byte in range(0x80, 0x100):
            u = cp.get(byte)
            if u is None:
                self.native_to_repertoire.append(0)  # point 0 (ISO byte 0x80) holds nothing
            else:
                self.native_to_repertoire.append(in_layout.get(u, byte))
        self.code_page_map = cp
        self.points = points
        return points


EURO_AT_A4 = {0xA4: 0x20AC}
ARABIC_EXTRA = {0xA2: 0x00A2, 0xA3: 0x00A3, 0xA5: 0x00A5, 0xA6: 0x00A6, 0xA7: 0x00A7, 0xA8: 0x00A8,
                0xA9: 0x00A9, 0xAB: 0x00AB, 0xAE: 0x00E0, 0xAF: 0x00E2, 0xB0: 0x00E7, 0xB1: 0x00E8,
                0xB2: 0x00E9, 0xB3: 0x00EA, 0xB4: 0x00EB, 0xB5: 0x00EE, 0xB6: 0x00EF, 0xB7: 0x00F4,
                0xB8: 0x00F9, 0xB9: 0x00FB, 0xBA: 0x00FC, 0xBC: 0x00BC, 0xBD: 0x00BD, 0xBE: 0x00BE,
                0xDC: 0x200C, 0xDD: 0x200D, 0xDE: 0x200E, 0xDF: 0x200F, 0xF4: 0x0679, 0xF5: 0x067E,
                0xF6: 0x0686, 0xF7: 0x0688, 0xF8: 0x0691, 0xF9: 0x0698, 0xFA: 0x06A9, 0xFB: 0x06AF,
                0xFC: 0x06BA, 0xFD: 0x06BE, 0xFE: 0x06C1, 0xFF: 0x06D2}
HEBREW_EXTRA = {0xA1: 0x20AC, 0xA4: 0x20AA, 0xBF: 0x00BF,
                **{0xC0 + i: 0x05B0 + i for i in range(10)},
                **{0xCB + i: 0x05BB + i for i in range(9)},
                **{0xD4 + i: 0x05F0 + i for i in range(5)}}

SINGLE_BYTE = [
    SingleByteScript("Latin1", 1, 1252, EURO_AT_A4),
    SingleByteScript("Latin2", 2, 1250, EURO_AT_A4, collating=0xAF),
    SingleByteScript("Cyrillic", 5, 1251, {0x9F: 0x20AC}, collating=0xCF),
    SingleByteScript("Arabic", 6, 1256, {**EURO_AT_A4, **ARABIC_EXTRA}, collating=0xFF,
                     combining=([(107, 114)], [(107 + i, 27 + i) for i in range(8)]), alternative_non_iso=True),
    SingleByteScript("Greek", 7, 1253, {0xA5: 0x00A5, 0xAA: None, 0xAE: 0x00AE}, collating=0xBF),
    SingleByteScript("Hebrew", 8, 1255, HEBREW_EXTRA, cp_overrides={0xDF: 0x2017}, collating=0xFA,
                     combining=([(64, 73), (75, 77), (79, 79), (81, 82)],
                                [(p, c) for p, c in zip([64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75, 76, 77, 79, 81, 82],
                                                        range(10, 26))])),
    SingleByteScript("Latin5", 9, 1254, EURO_AT_A4),
    SingleByteScript("Thai", 11, 874, {0xDE: 0x20AC}, collating=0xED,
                     combining=([(88, 90), (104, 107)],
                                [(88, 103), (89, 103), (90, 9), (104, 107), (105, 107), (106, 107), (107, 107)])),
    SingleByteScript("BalticRim", 13, 1257, EURO_AT_A4, collating=0xDD, alternative_non_iso=True),
]

# --- the non-ISO tables (payload byte -> code point) -------------------------

NON_ISO = {
    0x42: 0x201A, 0x43: 0x0192, 0x44: 0x201E, 0x45: 0x2026, 0x46: 0x2020, 0x47: 0x2021,
    0x48: 0x02C6, 0x49: 0x2030, 0x4A: 0x0160, 0x4B: 0x2039, 0x4C: 0x0152, 0x4D: 0x00A8,
    0x4E: 0x017D, 0x4F: 0x00B8, 0x51: 0x2018, 0x52: 0x2019, 0x53: 0x201C, 0x54: 0x201D,
    0x55: 0x2022, 0x56: 0x2013, 0x57: 0x2014, 0x58: 0x02DC, 0x59: 0x2122, 0x5A: 0x0161,
    0x5B: 0x203A, 0x5C: 0x0153, 0x5D: 0x00AF, 0x5E: 0x017E, 0x5F: 0x0178, 0x61: 0x00A1,
    0x64: 0x00A4, 0x65: 0x0490, 0x66: 0x00A6, 0x69: 0x00A9, 0x6B: 0x00AB, 0x6C: 0x00AC,
    0x6E: 0x00AE, 0x6F: 0x00AF, 0x70: 0x00B0, 0x71: 0x00B1, 0x72: 0x00B2, 0x73: 0x00B3,
    0x74: 0x0491, 0x75: 0x00B5, 0x76: 0x00B6, 0x77: 0x00B7, 0x78: 0x00B8, 0x79: 0x00B9,
    0x7B: 0x00BB, 0x97: 0x00D7, 0xB7: 0x00F7, 0xBF: 0x02D9,
}
NON_ISO_ALTERNATIVE = {**NON_ISO, 0x4E: 0x02C7, 0x5E: 0x02DB, 0x74: 0x00B4}


def non_iso_points(table):
    points = [None] * 128
    for payload, u in table.items():
        points[payload - 0x40] = character(u)
    return points


# --- double-byte grids --------------------------------------------------------

def japanese_code(p):
    """Shift JIS code of a Japanese point (half-width katakana: one byte)."""
    if p < 63:
        return bytes([0xA1 + p])
    q, r = divmod(p - 63, 188)
    lead = 0x81 + q + (64 if q > 30 else 0)
    trail = 0x40 + r + (1 if r > 62 else 0)
    return bytes([lead, trail])


def korean_code(p):
    return bytes([0x81 + p // 190, 0x41 + p % 190])


def johab_code(p):
    return bytes([0x84 + p // 190, 0x41 + p % 190])


def simplified_code(p):
    q, r = divmod(p, 190)
    return bytes([0x81 + q, 0x40 + r + (1 if r > 62 else 0)])


def traditional_code(p):
    q, r = divmod(p, 157)
    return bytes([0x88 + q, 0x40 + r if r < 63 else 0xA1 + (r - 63)])


def private_use(u):
    return u is not None and 0xE000 <= u <= 0xF8FF


def japanese():
    cp932 = Icu("windows-31j")
    return [character(cp932.decode(japanese_code(p))) for p in range(8899)]


def korean():
    uhc = Iconv("UHC")
    points = []
    for p in range(23940):
        code = korean_code(p)
        u = None if code in (b"\xa2\xe6", b"\xa2\xe7") else uhc.decode(code)
        points.append(None if private_use(u) else character(u))
    return points


# Johab: initial, medial and final jamo of a syllable as their 5-bit fields.
JOHAB_MEDIAL = [3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29]


def johab_syllable_code(s):
    initial, rest = divmod(s, 588)
    medial, final = divmod(rest, 28)
    final_field = final + 1 if final < 17 else final + 2
    return 0x8000 | (initial + 2) << 10 | JOHAB_MEDIAL[medial] << 5 | final_field


def johab():
    points = [None] * 22420
    for s in range(11172):
        code = johab_syllable_code(s)
        lead, trail = code >> 8, code & 0xFF
        points[190 * (lead - 0x84) + (trail - 0x41)] = character(0xAC00 + s)
    return points


def simplified():
    gbk = Iconv("GBK")
    points = []
    for p in range(23940):
        u = gbk.decode(simplified_code(p))
        points.append(None if private_use(u) or u == 0x20AC else character(u))
    return points


# Codes whose compatibility ideograph folds onto a unified one: encoding
# prefers another code of the same character.
TRADITIONAL_FOLDINGS = {0x8BF8: 0x9F9C, 0xC94A: 0x5140, 0xDDFC: 0x55C0}

# Where the library's Big5 differs from the converter it is read from.
TRADITIONAL_OVERRIDES = {
    0xA1C2: 0x203E, 0xA3E1: None,
    0xA145: 0x2027, 0xA14E: 0xFE51, 0xA1E3: 0xFF5E, 0xA1F2: 0x2295, 0xA1F3: 0x2299, 0xA241: 0x2215,
    0xA242: 0xFE68, 0xA244: 0xFFE5, 0xA246: 0xFFE0, 0xA247: 0xFFE1, 0xF9FE: 0x2593, 0x9EE5: 0x47B6,
    0x8C62: None,
    **{c: None for c in range(0x8CDB, 0x8CFF) if c not in (0x8CDC, 0x8CE5)},
    **{c: None for c in range(0x8D40, 0x8D60) if c != 0x8D41},
}


def traditional():
    big5 = Icu("ibm-5471")
    points = []
    for p in range(18683):
        code = traditional_code(p)
        value = code[0] << 8 | code[1]
        if value in TRADITIONAL_FOLDINGS:
            points.append((TRADITIONAL_FOLDINGS[value], None))
        elif value in TRADITIONAL_OVERRIDES:
            u = TRADITIONAL_OVERRIDES[value]
            points.append(None if u is None else (u, u))
        else:
            points.append(character(big5.decode(code)))
    return points
