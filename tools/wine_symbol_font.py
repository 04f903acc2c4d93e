#!/usr/bin/python3
"""Builds the interface font of the Wine prefixes the demo and the tests use.

The console asks Windows for "Microsoft YaHei"; the prefixes map that name to
this font: WenQuanYi Micro Hei (CJK) plus the symbols the chat's attachment
buttons show (🖼 🎤 📎 🎙, taken from Symbola).

Wine's GDI draws text one UTF-16 unit at a time, so a character outside the
basic plane reaches the font as its two surrogate halves. The symbols' glyphs
therefore sit at the code of their second half; the first halves fall on the
font's missing-glyph mark, which is left empty and zero-wide here. On Windows
none of this is used: the console keeps asking for its own fonts.

    wine_symbol_font.py CJK.ttc SYMBOLA.ttf OUT.ttf

Needs Debian's python3-fonttools (run with the system's /usr/bin/python3).
"""

import copy
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphCoordinates

# The characters the console's windows draw from outside the basic plane.
SYMBOLS = ["\U0001F5BC", "\U0001F3A4", "\U0001F4CE", "\U0001F399"]
FAMILY = "ZelWall YaHei"


def second_half(ch):
    return 0xDC00 + ((ord(ch) - 0x10000) & 0x3FF)


def main(cjk_path, symbol_path, target):
    base = TTFont(cjk_path, fontNumber=0)
    symbols = TTFont(symbol_path)
    scale = base["head"].unitsPerEm / symbols["head"].unitsPerEm
    source_cmap = symbols.getBestCmap()

    order = base.getGlyphOrder()
    glyf, hmtx = base["glyf"], base["hmtx"]
    added = {}
    for i, ch in enumerate(SYMBOLS):
        glyph = copy.deepcopy(symbols["glyf"][source_cmap[ord(ch)]])
        glyph.expand(symbols["glyf"])
        if glyph.numberOfContours > 0:
            glyph.coordinates = GlyphCoordinates(
                [(round(x * scale), round(y * scale)) for x, y in glyph.coordinates])
            glyph.program = None
        name = "zelSymbol%d" % i
        order.append(name)
        glyf.glyphs[name] = glyph
        advance, _ = symbols["hmtx"][source_cmap[ord(ch)]]
        glyph.recalcBounds(glyf)
        hmtx.metrics[name] = (round(advance * scale), getattr(glyph, "xMin", 0))
        if "vmtx" in base:
            base["vmtx"].metrics[name] = (base["head"].unitsPerEm, 0)
        added[second_half(ch)] = name
    base.setGlyphOrder(order)
    glyf.glyphOrder = order

    # The missing-glyph mark: empty and zero-wide, so the first halves vanish.
    empty = Glyph()
    empty.numberOfContours = 0
    glyf.glyphs[".notdef"] = empty
    hmtx.metrics[".notdef"] = (0, 0)

    for table in base["cmap"].tables:
        if table.isUnicode():
            table.cmap.update(added)
    base["maxp"].numGlyphs = len(order)
    for tag in ("hdmx", "LTSH", "VDMX", "DSIG"):
        if tag in base:
            del base[tag]
    for record in base["name"].names:
        if record.nameID in (1, 4, 16):
            record.string = FAMILY
        elif record.nameID == 6:
            record.string = FAMILY.replace(" ", "")
    base.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3])
