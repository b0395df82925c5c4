#!/usr/bin/env python3
"""Generates the character tables of libUxsConvert into lib/mb/utft/RuntimeRepertoire.

Reads the code pages from this machine's converters (glibc iconv, ICU 72),
builds the repertoires, numbers their characters once in the catalogue (one
band per repertoire, in a fixed order), checks every count the library relies
on, and writes the C++ tables. The build never runs this: the output is
committed; `cmake --build --preset default --target chargen` regenerates it.

Run: python3 tools/chargen/generate_tables.py lib/mb/utft/RuntimeRepertoire
"""
import sys
from pathlib import Path

import repertoires as r

NONE = 0xFFFF

# Band order of the catalogue; Korean is last so its window is the whole catalogue.
BAND_ORDER = ["Latin1", "Latin2", "Cyrillic", "Arabic", "Greek", "Hebrew", "Latin5", "Thai", "BalticRim",
              "Japanese", "TraditionalChinese", "SimplifiedChinese", "Johab", "Korean"]

# What the library promises about its data: (points, window first, window size, characters).
EXPECTED = {
    "Latin1": (165, 0, 123, 123), "Latin2": (188, 0, 176, 123), "Cyrillic": (188, 0, 271, 127),
    "Arabic": (248, 0, 335, 128), "Greek": (183, 0, 407, 111), "Hebrew": (162, 0, 460, 106),
    "Latin5": (165, 0, 464, 121), "Thai": (152, 0, 551, 97), "BalticRim": (256, 0, 577, 116),
    "Japanese": (8899, 0, 7813, 7399), "TraditionalChinese": (18683, 0, 19503, 18279),
    "SimplifiedChinese": (23940, 0, 24574, 21791), "Johab": (22420, 24574, 11172, 11172),
    "Korean": (23940, 0, 36081, 17046),
}
BAND_SIZES = {"Latin1": 123, "Latin2": 53, "Cyrillic": 95, "Arabic": 64, "Greek": 72, "Hebrew": 53,
              "Latin5": 4, "Thai": 87, "BalticRim": 26, "Japanese": 7236, "TraditionalChinese": 11690,
              "SimplifiedChinese": 5071, "Johab": 11172, "Korean": 335}
# Characters held at more than one point.
EXPECTED_DUPLICATES = {"Japanese": 30, "Korean": 261, "SimplifiedChinese": 9, "TraditionalChinese": 13}


def check(condition, message):
    if not condition:
        sys.exit(f"chargen: {message}")


def band_characters(name, points):
    chars = {c[0] for c in points if c is not None}
    if name in ("Johab", "Korean"):
        return sorted(chars)
    # Any order within a band; index 0 must be U+2018, which every window from 0 holds.
    ordered = sorted(chars)
    if name == "Latin1":
        ordered.remove(0x2018)
        ordered.insert(0, 0x2018)
    return ordered


def build_catalogue(reps):
    entries = []
    seen = set()
    for name in BAND_ORDER:
        band = [u for u in band_characters(name, reps[name]) if u not in seen]
        check(len(band) == BAND_SIZES[name], f"band {name} has {len(band)} characters")
        entries += band
        seen.update(band)
    check(len(entries) == 36081, f"catalogue has {len(entries)} characters")
    check(entries[0] == 0x2018, "catalogue index 0 is not U+2018")
    check(all(0xA0 <= u <= 0xFFE6 for u in entries), "catalogue code point out of range")
    return entries


def unicode_to_catalog(entries):
    index = {u: k for k, u in enumerate(entries)}
    folded = 0
    for u, target in r.FOLDINGS.items():
        if target in index and u not in index:
            index[u] = index[target]
            folded += 1
    check(folded == 373, f"{folded} foldings")
    offsets = [0] * 4096
    blocks = [NONE] * 16
    for g in sorted({u >> 4 for u in index}):
        offsets[g] = len(blocks)
        blocks += [index.get(g << 4 | i, NONE) for i in range(16)]
    check(len(blocks) == 44048, f"{len(blocks)} entries in the Unicode-to-catalogue blocks")
    check(offsets.count(0) == 1344, f"{offsets.count(0)} empty groups")
    return offsets, blocks


def repertoire_tables(name, points, index, window_first, window_size):
    to_catalog = [NONE if c is None else index[c[0]] for c in points]
    # One code per character: a point holding the very character before any
    # folding wins over one folded onto it, then the lower point.
    best = {}
    for p, c in enumerate(points):
        if c is None:
            continue
        key = (c[0] != c[1], p)
        if c[0] not in best or key < best[c[0]][0]:
            best[c[0]] = (key, p)
    held = {}
    for c in points:
        if c is not None:
            held[c[0]] = held.get(c[0], 0) + 1
    duplicates = sum(1 for n in held.values() if n > 1)
    check(duplicates == EXPECTED_DUPLICATES.get(name, 0), f"{name}: {duplicates} characters at several points")
    entries_by_index = {k: u for u, k in index.items()}
    window = [best[entries_by_index[k]][1] if entries_by_index.get(k) in best else NONE
              for k in range(window_first, window_first + window_size)]
    return to_catalog, window


def table(kind, name, values, per_line=12, fmt="0x{:04X}"):
    lines = [f"{kind} {name}[] = {{"]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt.format(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


HEADER = "// Generated by tools/chargen/generate_tables.py; do not edit.\n"


def main(out_dir):
    out = Path(out_dir)
    reps = {}
    single = {}
    for script in r.SINGLE_BYTE:
        reps[script.name] = script.build()
        single[script.name] = script
    reps["Japanese"] = r.japanese()
    reps["Korean"] = r.korean()
    reps["Johab"] = r.johab()
    reps["SimplifiedChinese"] = r.simplified()
    reps["TraditionalChinese"] = r.traditional()
    non_iso = {"NonIso": r.non_iso_points(r.NON_ISO), "NonIsoAlternative": r.non_iso_points(r.NON_ISO_ALTERNATIVE)}

    for name, (points, first, size, chars) in EXPECTED.items():
        check(len(reps[name]) == points, f"{name} has {len(reps[name])} points")
        held = sum(c is not None for c in reps[name])
        check(held == chars, f"{name} holds {held} characters")
    for name in ("Japanese", "Korean", "Johab", "SimplifiedChinese", "TraditionalChinese"):
        check(all(c is None or c[0] != 0x20AC for c in reps[name]), f"{name} holds the euro sign")
    for script in r.SINGLE_BYTE:
        table_of_iso = non_iso["NonIsoAlternative" if script.alternative_non_iso else "NonIso"]
        for p in range(128, len(reps[script.name])):
            if reps[script.name][p] is not None:
                check(table_of_iso[p - 128] == reps[script.name][p],
                      f"{script.name} point {p} does not read back through its non-ISO table")

    entries = build_catalogue(reps)
    offsets, blocks = unicode_to_catalog(entries)
    index = {u: k for k, u in enumerate(entries)}

    (out / "CRuntimeCatalog_Data.cpp").write_text(
        HEADER + "// The character catalogue: catalogue index <-> Unicode (two-level reverse table).\n"
        '#include "mb/utft/RuntimeRepertoire/CRuntimeRepertoire.h"\n\n'
        + table("const uint16_t", "CRuntimeCatalog::sCatalogToUnicode", entries)
        + f"const uint32_t CRuntimeCatalog::sCatalogSize = {len(entries)};\n\n"
        + table("const uint16_t", "CRuntimeCatalog::sUnicodeToCatalogOffsets", offsets, 16, "{}").replace("[]", "[4096]")
        + "\n" + table("const uint16_t", "CRuntimeCatalog::sUnicodeToCatalog", blocks, 16)
        + f"const uint32_t CRuntimeCatalog::sUnicodeToCatalogSize = {len(blocks)};\n")

    declarations = []
    for name, (points, first, size, chars) in EXPECTED.items():
        to_catalog, window = repertoire_tables(name, reps[name], index, first, size)
        check(to_catalog[window[0]] == first, f"{name}: the window does not start at its first index")
        body = (table("const uint16_t", f"c{name}_RepertoireToCatalog", to_catalog)
                + f"const uint16_t c{name}_WindowSize = {size};\n"
                + table("const uint16_t", f"c{name}_CatalogToRepertoire", window))
        declarations += [f"extern const uint16_t c{name}_RepertoireToCatalog[];",
                         f"extern const uint16_t c{name}_WindowSize;",
                         f"extern const uint16_t c{name}_CatalogToRepertoire[];"]
        what = f"{name} repertoire"
        if name in single:
            cp = single[name].code_page
            body += (table("const uint8_t", f"cCodePage{cp}_RepertoireToNative", single[name].repertoire_to_native, 16, "0x{:02X}")
                     + table("const uint8_t", f"cCodePage{cp}_NativeToRepertoire", single[name].native_to_repertoire, 16, "0x{:02X}"))
            declarations += [f"extern const uint8_t cCodePage{cp}_RepertoireToNative[];",
                             f"extern const uint8_t cCodePage{cp}_NativeToRepertoire[];"]
            what += f" and code page {cp}"
        (out / f"{name}_Data.cpp").write_text(
            HEADER + f"// The {what}.\n"
            '#include "mb/utft/RuntimeRepertoire/RepertoireData.h"\n\n' + body)

    body = ""
    for name, points in non_iso.items():
        body += table("const uint16_t", f"c{name}_RepertoireToCatalog",
                      [NONE if c is None else index[c[0]] for c in points])
        declarations.append(f"extern const uint16_t c{name}_RepertoireToCatalog[];")
    (out / "NonIso_Data.cpp").write_text(
        HEADER + "// The two tables of the four-byte form 9B 9C 9D xx.\n"
        '#include "mb/utft/RuntimeRepertoire/RepertoireData.h"\n\n' + body)

    (out / "RepertoireData.h").write_text(
        HEADER + "// The constant tables the repertoire and code page records are built from.\n"
        "#ifndef ZAMO_MB_UTFT_RUNTIMEREPERTOIRE_REPERTOIREDATA_H\n"
        "#define ZAMO_MB_UTFT_RUNTIMEREPERTOIRE_REPERTOIREDATA_H\n\n#include <cstdint>\n\n"
        + "\n".join(declarations) + "\n\n#endif\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "lib/mb/utft/RuntimeRepertoire")
