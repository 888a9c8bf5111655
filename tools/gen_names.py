#!/usr/bin/env python3
"""Writes src/dom/names/names.gen.cc: the known tag and attribute name tables,
their case-folding hash lookups and the SVG letter-case tables.

The ids are stored in every archive, so the two name lists below are a file
format: append nothing, reorder nothing. Run after editing this file:

    python3 tools/gen_names.py [--output PATH]
"""

import argparse
import os
import sys

# HtmlTag ids 0..132, in id order. Lower case but for "DOCTYPE".
TAGS = [
    # 0-4: node kinds
    "sys_root", "sys_deleted", "text", "comment", "DOCTYPE",
    # 5-131: known elements, alphabetical but for rp/rb/rt
    "a", "abbr", "acronym", "address", "applet", "area", "article", "aside", "audio", "b",
    "base", "basefont", "bdi", "bdo", "big", "blockquote", "body", "br", "button", "canvas",
    "caption", "center", "cite", "code", "col", "colgroup", "data", "datalist", "dd", "del",
    "details", "dfn", "dialog", "dir", "div", "dl", "dt", "em", "embed", "fieldset",
    "figcaption", "figure", "font", "footer", "form", "frame", "frameset", "h1", "h2", "h3",
    "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "i", "iframe",
    "img", "input", "ins", "kbd", "label", "legend", "li", "link", "main", "map",
    "math", "mark", "menu", "meta", "meter", "nav", "noframes", "noscript", "object", "ol",
    "optgroup", "option", "output", "p", "param", "picture", "pre", "progress", "q", "rp",
    "rb", "rt", "ruby", "s", "samp", "script", "search", "section", "select", "small",
    "source", "span", "strike", "strong", "style", "sub", "summary", "sup", "svg", "table",
    "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "time", "title", "tr",
    "track", "tt", "u", "ul", "var", "video", "wbr",
    # 132: element whose name is an identity string
    "extended",
]

# HtmlAttr ids 0..187, in id order.
ATTRS = [
    "sys-deleted", "accesskey", "action", "align", "alt",
    "aria-expanded", "aria-hidden", "aria-label", "aria-labelledby", "aria-haspopup",
    "aria-controls", "aria-pressed", "async", "autocapitalize", "autocomplete",
    "autofocus", "autoplay", "bgcolor", "border", "cellspacing",
    "cellpadding", "charset", "checked", "clear", "cite",
    "class", "color", "cols", "colspan", "content",
    "contenteditable", "controls", "coords", "datetime", "decoding",
    "default", "defer", "dir", "dirname", "disabled",
    "download", "draggable", "enctype", "for", "form",
    "formaction", "frame", "headers", "height", "hidden",
    "high", "href", "hreflang", "html", "http-equiv",
    "id", "ismap", "kind", "label", "lang",
    "list", "loading", "loop", "low", "max",
    "maxlength", "media", "method", "min", "multiple",
    "muted", "name", "novalidate", "onabort", "onafterprint",
    "onbeforeprint", "onbeforeunload", "onblur", "oncanplay", "onchange",
    "onclick", "oncontextmenu", "oncopy", "oncuechange", "oncut",
    "ondblclick", "ondrag", "ondragend", "ondragenter", "ondragleave",
    "ondragover", "ondragstart", "ondrop", "ondurationchange", "onemptied",
    "onended", "onerror", "onfocus", "onhashchange", "oninput",
    "oninvalid", "onkeydown", "onkeypress", "onkeyup", "onload",
    "onloadeddata", "onloadedmetadata", "onloadstart", "onmessage", "onmousedown",
    "onmouseenter", "onmouseleave", "onmousemove", "onmouseout", "onmouseover",
    "onmouseup", "onmousewheel", "onoffline", "ononline", "onpagehide",
    "onpageshow", "onpaste", "onpause", "onplay", "onplaying",
    "onpopstate", "onprogress", "onratechange", "onreset", "onresize",
    "onscroll", "onsearch", "onseeked", "onseeking", "onselect",
    "onstalled", "onstorage", "onsubmit", "onsuspend", "ontimeupdate",
    "ontoggle", "onunload", "onvolumechange", "onwaiting", "onwheel",
    "open", "optimum", "pattern", "placeholder", "poster",
    "preload", "property", "readonly", "rel", "required",
    "reversed", "role", "rows", "rowspan", "sandbox",
    "scope", "scoped", "selected", "shape", "size",
    "sizes", "span", "spellcheck", "src", "srcdoc",
    "srclang", "srcset", "start", "step", "style",
    "tabindex", "target", "title", "translate", "type",
    "typeof", "usemap", "value", "valign", "width",
    "wrap", "resource", "rules",
]

# The HTML standard's SVG element name adjustments for foreign content.
SVG_TAG_CASE = [
    "altGlyph", "altGlyphDef", "altGlyphItem", "animateColor", "animateMotion",
    "animateTransform", "clipPath", "feBlend", "feColorMatrix", "feComponentTransfer",
    "feComposite", "feConvolveMatrix", "feDiffuseLighting", "feDisplacementMap",
    "feDistantLight", "feDropShadow", "feFlood", "feFuncA", "feFuncB", "feFuncG",
    "feFuncR", "feGaussianBlur", "feImage", "feMerge", "feMergeNode", "feMorphology",
    "feOffset", "fePointLight", "feSpecularLighting", "feSpotLight", "feTile",
    "feTurbulence", "foreignObject", "glyphRef", "linearGradient", "radialGradient",
    "textPath",
]

# The HTML standard's SVG attribute adjustments, plus the one MathML row
# "definitionURL" so that the writers need only one table.
SVG_ATTR_CASE = [
    "attributeName", "attributeType", "baseFrequency", "baseProfile", "calcMode",
    "clipPathUnits", "diffuseConstant", "edgeMode", "filterUnits", "glyphRef",
    "gradientTransform", "gradientUnits", "kernelMatrix", "kernelUnitLength",
    "keyPoints", "keySplines", "keyTimes", "lengthAdjust", "limitingConeAngle",
    "markerHeight", "markerUnits", "markerWidth", "maskContentUnits", "maskUnits",
    "numOctaves", "pathLength", "patternContentUnits", "patternTransform",
    "patternUnits", "pointsAtX", "pointsAtY", "pointsAtZ", "preserveAlpha",
    "preserveAspectRatio", "primitiveUnits", "refX", "refY", "repeatCount",
    "repeatDur", "requiredExtensions", "requiredFeatures", "specularConstant",
    "specularExponent", "spreadMethod", "startOffset", "stdDeviation", "stitchTiles",
    "surfaceScale", "systemLanguage", "tableValues", "targetX", "targetY",
    "textLength", "viewBox", "viewTarget", "xChannelSelector", "yChannelSelector",
    "zoomAndPan",
    "definitionURL",
]

# Ids that other code names through constants in names.h.
PINNED_TAGS = {0: "sys_root", 1: "sys_deleted", 2: "text", 3: "comment", 4: "DOCTYPE",
               5: "a", 22: "br", 61: "hr", 62: "html", 65: "img", 66: "input",
               75: "math", 94: "rp", 95: "rb", 96: "rt", 100: "script", 109: "style",
               113: "svg", 131: "wbr", 132: "extended"}
PINNED_ATTRS = {0: "sys-deleted", 5: "aria-expanded", 6: "aria-hidden", 7: "aria-label",
                8: "aria-labelledby", 9: "aria-haspopup", 10: "aria-controls", 11: "aria-pressed",
                25: "class", 46: "frame", 53: "html", 55: "id", 156: "role", 187: "rules"}


def lower_ascii(s):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in s)


def check_tables():
    assert len(TAGS) == 133, len(TAGS)
    assert len(ATTRS) == 188, len(ATTRS)
    assert len(SVG_TAG_CASE) == 37, len(SVG_TAG_CASE)
    assert len(SVG_ATTR_CASE) == 59, len(SVG_ATTR_CASE)
    for table, pinned in ((TAGS, PINNED_TAGS), (ATTRS, PINNED_ATTRS)):
        for i, name in pinned.items():
            assert table[i] == name, (i, table[i], name)
        keys = [lower_ascii(n) for n in table]
        assert len(set(keys)) == len(keys), "duplicate name under case folding"
        for n in table:
            assert n and all(0x21 <= ord(c) < 0x7F for c in n), n
            assert n == lower_ascii(n) or n == "DOCTYPE", n
    for table in (SVG_TAG_CASE, SVG_ATTR_CASE):
        keys = [lower_ascii(n) for n in table]
        assert len(set(keys)) == len(keys), "duplicate SVG case row"
        for n in table:
            assert all(0x21 <= ord(c) < 0x7F for c in n), n
            assert n != lower_ascii(n), n


def c_str(s):
    # Names are printable ASCII without quotes or backslashes (check_tables).
    assert '"' not in s and "\\" not in s
    return '"' + s + '"'


def emit_name_table(out, var, names):
    out.append(f"constexpr std::string_view {var}[{len(names)}] = {{")
    for i, n in enumerate(names):
        out.append(f"    {c_str(n) + ',':<20} // {i}")
    out.append("};")
    out.append("")


MAX_NAME_LENGTH = 16  # kMaxNameLength in src/dom/names/name_table.h
SLOT_COUNT = 512  # kSlotCount in src/dom/names/name_table.h
MASK64 = (1 << 64) - 1


def short_words(key):
    """short_words of common/bytes_hash.h, as little-endian loads give them."""
    n = len(key)
    if n >= 8:
        return int.from_bytes(key[:8], "little"), int.from_bytes(key[-8:], "little")
    if n >= 4:
        return int.from_bytes(key[:4], "little"), int.from_bytes(key[-4:], "little")
    return key[0] << 16 | key[n // 2] << 8 | key[n - 1], 0


def name_slot(first, last):
    """name_slot of src/dom/names/name_table.h."""
    case_bits = 0x2020202020202020
    product = ((first | case_bits) ^ 0xA0761D6478BD642F) * ((last | case_bits) ^ 0xE7037ED1A0B428DB)
    return ((product & MASK64) ^ (product >> 64)) & (SLOT_COUNT - 1)


def emit_slots(out, var, names):
    """The lower-case names in an open-addressing table with linear probing."""
    slots = [None] * SLOT_COUNT
    for i, n in enumerate(names):
        key = lower_ascii(n).encode("ascii")
        assert 0 < len(key) <= MAX_NAME_LENGTH, n
        first, last = short_words(key)
        s = name_slot(first, last)
        while slots[s] is not None:
            s = (s + 1) & (SLOT_COUNT - 1)
        slots[s] = f"{{0x{first:016x}, 0x{last:016x}, {len(key)}, {i}}},  // {key.decode()}"
    assert None in slots, "a probe needs an empty slot to end on"
    out.append(f"const NameSlot {var}[kSlotCount] = {{")
    empty_run = 0
    for i, slot in enumerate(slots):
        if slot is None:
            empty_run += 1
        if empty_run and (slot is not None or empty_run == 16 or i == SLOT_COUNT - 1):
            out.append("   " + " {}," * empty_run)
            empty_run = 0
        if slot is not None:
            out.append("    " + slot)
    out.append("};")
    out.append("")


def emit_case_table(out, var, mixed_names):
    rows = sorted((lower_ascii(n).encode("ascii"), n) for n in mixed_names)
    out.append(f"constexpr SvgCaseRow {var}[{len(rows)}] = {{")
    for key, mixed in rows:
        out.append(f"    {{{c_str(key.decode('ascii'))}, {c_str(mixed)}}},")
    out.append("};")
    out.append("")


def generate():
    check_tables()
    out = []
    out.append("// Generated by tools/gen_names.py; do not edit.")
    out.append("#include <algorithm>")
    out.append("#include <cstddef>")
    out.append("#include <span>")
    out.append("#include <string_view>")
    out.append("")
    out.append('#include "dom/names/names.h"')
    out.append('#include "dom/names/name_table.h"')
    out.append('#include "dom/names/svg_case_table.h"')
    out.append("")
    out.append("namespace sorvane::dom {")
    out.append("namespace {")
    out.append("")
    emit_name_table(out, "kTagNames", TAGS)
    emit_name_table(out, "kAttrNames", ATTRS)
    out.append("// Sorted by `lower` in byte order for the binary search.")
    emit_case_table(out, "kSvgTagCase", SVG_TAG_CASE)
    emit_case_table(out, "kSvgAttrCase", SVG_ATTR_CASE)
    out.append("std::string_view apply_case(std::span<const SvgCaseRow> rows, std::string_view name) {")
    out.append("  // string_view compares bytes as unsigned char, shorter first on a common prefix.")
    out.append("  const auto it = std::lower_bound(")
    out.append("      rows.begin(), rows.end(), name,")
    out.append("      [](const SvgCaseRow& row, std::string_view n) { return row.lower < n; });")
    out.append("  if (it != rows.end() && it->lower == name) return it->mixed;")
    out.append("  return name;")
    out.append("}")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("namespace names_detail {")
    out.append("")
    emit_slots(out, "kTagSlots", TAGS)
    emit_slots(out, "kAttrSlots", ATTRS)
    out.append("}  // namespace names_detail")
    out.append("")
    out.append("std::string_view html_tag_name(HtmlTag id) {")
    out.append(f"  return id < {len(TAGS)} ? kTagNames[id] : std::string_view();")
    out.append("}")
    out.append("")
    out.append("std::string_view html_attr_name(HtmlAttr id) {")
    out.append(f"  return id < {len(ATTRS)} ? kAttrNames[id] : std::string_view();")
    out.append("}")
    out.append("")
    out.append("std::string_view svg_tag_case(std::string_view name) {")
    out.append("  return apply_case(kSvgTagCase, name);")
    out.append("}")
    out.append("")
    out.append("std::string_view svg_attr_case(std::string_view name) {")
    out.append("  return apply_case(kSvgAttrCase, name);")
    out.append("}")
    out.append("")
    out.append("std::span<const SvgCaseRow> svg_tag_case_rows() { return kSvgTagCase; }")
    out.append("")
    out.append("std::span<const SvgCaseRow> svg_attr_case_rows() { return kSvgAttrCase; }")
    out.append("")
    out.append("}  // namespace sorvane::dom")
    return "\n".join(out) + "\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=os.path.join(root, "src", "dom", "names", "names.gen.cc"))
    args = parser.parse_args()
    text = generate()
    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
