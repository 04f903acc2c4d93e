#!/usr/bin/python3
"""Builds the interface font of the Wine prefixes the demo and the tests use.

A workaround for Wine, used only where the console runs under Wine (the tests,
the demo and the pictures of the README). The product ships no font: on
Windows the console asks for "Microsoft YaHei" and gets the system's own,
whose font linking draws emoji.

The console asks for "Microsoft YaHei"; the prefixes map that name to the font
built here, "ZelWall YaHei": WenQuanYi Micro Hei (CJK) plus the emoji and
symbols Symbola has in these blocks (the ones chat texts and the console's own
buttons and rows draw from), in this order of precedence (see below):

    the console's own symbols (🖼 🎤 📎 🎙 🔕) and 🔥
    U+1F600..1F64F Emoticons                      (😀 😂 🙏 ...)
    U+1F910..1F93E faces and hands of the Supplemental Symbols (🤔 🤣 🤝 ...)
    U+1F300..1F5FF Miscellaneous Symbols and Pictographs (👍 🎉 💯 💪 ...)
    U+1F680..1F6FF Transport and Map Symbols      (🚀 🚗 ...)
    U+1F900..1F9FF the rest of the Supplemental Symbols (🥐 🦄 ...)
    U+1F100..1F2FF Enclosed Alphanumeric / Ideographic Supplement (🆗 🈶 ...)
    U+2300..23FF, 2600..27BF, 2B00..2BFF: technical, miscellaneous symbols,
                   dingbats and arrows (⌚ ☀ ❤ ✅ ⭐ ...), where WenQuanYi has none

Why the odd placement: Wine 8's GDI draws text one UTF-16 unit at a time, so
a character outside the basic plane reaches the font as its two surrogate
halves, and font linking cannot help (Symbola linked to the CJK font still
gives boxes). So each emoji's glyph also sits at the code of its second
(low surrogate) half, U+DC00..DFFF, and the first half falls on the font's
missing-glyph mark, which is made empty and zero-wide here. Every emoji is
also mapped at its real code point, so a renderer that keeps the pair whole
finds it too.

A low surrogate keeps only the last 10 bits of a character, so U+1F600 (😀),
U+1F200 and U+1FA00 all arrive as U+DE00: under Wine only one character of
each such group can be drawn. The blocks above are taken in the order listed
(what a chat sends most first), and a code whose low half is taken already
keeps the earlier glyph. The characters that lose (e.g. 🔔 to 🤔, clock
faces to pastries, enclosed letters and ideographs) show under Wine as the
emoji that holds their half. Side effect of the empty mark: under Wine any
character the font lacks vanishes instead of showing a box.

    wine_symbol_font.py CJK.ttc SYMBOLA.ttf OUT.ttf

Needs Debian's python3-fonttools (run with the system's /usr/bin/python3).
Prints how many characters it placed to standard error.
"""

import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph

FAMILY = "ZelWall YaHei"

# Symbols the console draws itself (the chat's attachment buttons, the muted
# mark of a course row) and one favourite that would lose its slot: they win
# their surrogate slot before anything.
FIRST_SYMBOLS = [0x1F5BC, 0x1F3A4, 0x1F4CE, 0x1F399, 0x1F515, 0x1F525]

# Outside the basic plane, in the order their characters claim slots.
SUPPLEMENTARY_BLOCKS = [
    (0x1F600, 0x1F64F),  # Emoticons
    (0x1F910, 0x1F93E),  # faces and hands (Supplemental Symbols and Pictographs)
    (0x1F300, 0x1F5FF),  # Miscellaneous Symbols and Pictographs
    (0x1F680, 0x1F6FF),  # Transport and Map Symbols
    (0x1F900, 0x1F9FF),  # Supplemental Symbols and Pictographs
    (0x1F100, 0x1F2FF),  # Enclosed Alphanumeric / Ideographic Supplement
]

# Inside the basic plane: added only where the CJK font has no glyph.
BASIC_BLOCKS = [
    (0x2300, 0x23FF),  # Miscellaneous Technical
    (0x2600, 0x26FF),  # Miscellaneous Symbols
    (0x2700, 0x27BF),  # Dingbats
    (0x2B00, 0x2BFF),  # Miscellaneous Symbols and Arrows
]


def low_surrogate(code):
    return 0xDC00 + ((code - 0x10000) & 0x3FF)


def wanted_codes(symbol_cmap, base_cmap):
    """(real code, surrogate slot or None) for every character to add, in
    priority order; a character whose slot is taken gets no slot."""
    picked, slots = [], set()
    order = list(FIRST_SYMBOLS)
    for first, last in SUPPLEMENTARY_BLOCKS + BASIC_BLOCKS:
        order.extend(range(first, last + 1))
    seen = set()
    for code in order:
        if code in seen or code not in symbol_cmap:
            continue
        seen.add(code)
        if code < 0x10000:
            if code not in base_cmap:
                picked.append((code, None))
            continue
        slot = low_surrogate(code)
        if slot in slots:
            picked.append((code, None))
        else:
            slots.add(slot)
            picked.append((code, slot))
    return picked


def copy_glyph(symbols, name, scale):
    """The glyph `name` of the symbol font, components resolved, scaled to the
    base font's units."""
    glyph_set = symbols.getGlyphSet()
    recording = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(recording)
    pen = TTGlyphPen(None)
    recording.replay(TransformPen(pen, (scale, 0, 0, scale, 0, 0)))
    return pen.glyph()


def build(cjk_path, symbol_path, target):
    base = TTFont(cjk_path, fontNumber=0)
    symbols = TTFont(symbol_path)
    scale = base["head"].unitsPerEm / symbols["head"].unitsPerEm
    symbol_cmap = symbols.getBestCmap()
    base_cmap = base.getBestCmap()

    order = base.getGlyphOrder()
    glyf, hmtx = base["glyf"], base["hmtx"]
    vmtx = base["vmtx"] if "vmtx" in base else None
    em = base["head"].unitsPerEm
    glyph_of = {}  # symbol font glyph name -> name in the new font
    mapping = {}  # code -> glyph name in the new font
    slotted = 0
    for code, slot in wanted_codes(symbol_cmap, base_cmap):
        source = symbol_cmap[code]
        name = glyph_of.get(source)
        if name is None:
            name = "zelSym%05X" % code
            glyph = copy_glyph(symbols, source, scale)
            order.append(name)
            glyf.glyphs[name] = glyph
            glyph.recalcBounds(glyf)
            advance = round(symbols["hmtx"][source][0] * scale)
            hmtx.metrics[name] = (advance, getattr(glyph, "xMin", 0))
            if vmtx is not None:
                vmtx.metrics[name] = (em, 0)
            glyph_of[source] = name
        mapping[code] = name
        if slot is not None:
            mapping[slot] = name
            slotted += 1
    base.setGlyphOrder(order)
    glyf.glyphOrder = order

    # The missing-glyph mark: empty and zero-wide, so the first halves vanish.
    empty = Glyph()
    empty.numberOfContours = 0
    glyf.glyphs[".notdef"] = empty
    hmtx.metrics[".notdef"] = (0, 0)

    for table in base["cmap"].tables:
        if not table.isUnicode():
            continue
        wide = table.format in (12, 13)
        table.cmap.update({c: g for c, g in mapping.items() if wide or c <= 0xFFFF})
    base["maxp"].numGlyphs = len(order)
    # Tables bound to the old glyph count, or signatures of the old font.
    for tag in ("hdmx", "LTSH", "VDMX", "DSIG"):
        if tag in base:
            del base[tag]
    for record in base["name"].names:
        if record.nameID in (1, 4, 16):
            record.string = FAMILY
        elif record.nameID == 6:
            record.string = FAMILY.replace(" ", "")
    base.save(target)
    print("%s: %d symbols, %d of them also at their low surrogate" %
          (target, len(mapping) - slotted, slotted), file=sys.stderr)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    build(sys.argv[1], sys.argv[2], sys.argv[3])
