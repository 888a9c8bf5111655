#!/usr/bin/env python3
"""A second implementation of the stored document's content hash, for the
expected values of tests/cpp/archive/content_hash_test.cc.

It shares nothing with the C++ code: the tokenizer's events for each page are
written out by hand below, and a small model of the tree builder turns them
into the document's stores (node records, attribute values and entries, runs,
identity strings, extended tags, text), which are compacted to narrow node
records, laid out as the hashed byte stream and hashed.

    python3 tools/content_hash_model.py     # prints one line per page
"""

import struct

MASK = (1 << 64) - 1
P = 0x6EED0E9DA4D94A4F
LANES = (0x16F11FE89B0D677C, 0xB480A793D8E6C86C, 0x6FE2E5AAF078EBC9, 0x14F994A4C5259381)


def diffuse(x):
    x = (x * P) & MASK
    x ^= (x >> 32) >> (x >> 60)
    return (x * P) & MASK


def hash_bytes(stream):
    a, b, c, d = LANES
    whole = len(stream) // 8 * 8
    for at in range(0, whole, 8):
        (w,) = struct.unpack_from("<Q", stream, at)
        a, b, c, d = b, c, d, diffuse(a ^ w)
    if whole < len(stream):
        a = diffuse(a ^ int.from_bytes(stream[whole:], "little"))
    return diffuse(a ^ b ^ c ^ d ^ len(stream))


# ---- the names the pages below use (known tag and attribute ids) ----
TAGS = {"DOCTYPE": 4, "b": 14, "body": 21, "div": 39, "head": 58, "html": 62, "li": 71, "p": 88, "title": 123,
        "ul": 128}
ATTRS = {"class": 25, "html": 53, "id": 55}
NONE16 = 0xFFFF


class Interner:
    def __init__(self):
        self.strings = []

    def intern(self, s):
        if s not in self.strings:
            self.strings.append(s)
        return self.strings.index(s)

    def ends(self):
        out, end = [], 0
        for s in self.strings:
            end += len(s)
            out.append(end)
        return out

    def data(self):
        return b"".join(self.strings)

    def index(self):
        return sorted(range(len(self.strings)), key=lambda i: self.strings[i])


class Builder:
    """The tree builder, for start tags, attributes, end tags, text, comments
    and doctypes outside foreign content."""

    def __init__(self):
        self.nodes = [{"kind": 0, "parent": None, "prev": None, "next": None, "first": None, "last": None,
                       "class_run": None, "attr_run": None}]
        self.identities = Interner()
        self.values = Interner()
        self.entries = []
        self.attr_runs = []
        self.class_runs = []
        self.ext_table = []
        self.side_map = []
        self.text = b""
        self.stack = []  # (node, code)
        self.pending_tag = None
        self.pending_attr = None
        self.run_open = False
        self.run_start = None

    def current(self):
        return self.stack[-1][0] if self.stack else 0

    def append_child(self, parent, record):
        node = len(self.nodes)
        record.update(parent=parent, prev=self.nodes[parent]["last"], next=None)
        self.nodes.append(record)
        if record["prev"] is None:
            self.nodes[parent]["first"] = node
        else:
            self.nodes[record["prev"]]["next"] = node
        self.nodes[parent]["last"] = node
        return node

    def open_pending(self):
        if self.pending_tag is None:
            return
        name, self.pending_tag = self.pending_tag, None
        if name in TAGS:
            code, kind = ("known", TAGS[name]), TAGS[name]
        else:
            t = self.identities.intern(name.encode())
            code = ("extended", t)
            if t not in self.ext_table and len(self.ext_table) < 63:
                self.ext_table.append(t)
            if t in self.ext_table:
                kind = 192 + self.ext_table.index(t)
            else:
                self.side_map.append((len(self.nodes), t))
                kind = 255
        self.run_open = False
        self.stack.append((self.append_child(self.current(), {"kind": kind, "first": None, "last": None,
                                                               "class_run": None, "attr_run": None}), code))

    def start_tag(self, name):
        self.pending_tag = name

    def attribute(self, name, value=b""):
        self.open_pending()
        node = self.nodes[self.current()]
        if name == "class":
            names = []
            for piece in value.split():
                if piece not in names:
                    names.append(piece)
            node["class_run"] = len(self.class_runs)
            self.class_runs += [self.identities.intern(n) for n in (names or [b""])] + [NONE16]
            return
        stored = ATTRS[name] if name in ATTRS else 256 + self.identities.intern(name.encode())
        pair = (stored, self.values.intern(value))
        if pair not in self.entries:
            self.entries.append(pair)
        entry = self.entries.index(pair)
        if self.run_open:
            run = self.attr_runs[self.run_start:-1]
            if entry not in run:
                self.attr_runs[-1:] = [entry, NONE16]
        else:
            self.run_start = len(self.attr_runs)
            self.attr_runs += [entry, NONE16]
            node["attr_run"] = self.run_start
            self.run_open = True

    def start_tag_end(self):
        self.open_pending()
        if self.stack and self.stack[-1][1] == ("known", 4):
            self.pop()

    def end_tag(self, name):
        code = ("known", TAGS[name]) if name in TAGS else ("extended", self.identities.intern(name.encode()))
        if code not in [c for _, c in self.stack]:
            return
        while self.stack[-1][1] != code:
            self.pop()
        self.pop()

    def pop(self):
        self.stack.pop()
        self.run_open = False

    def characters(self, kind, data):
        if kind == 2 and not data:
            return
        start = len(self.text)
        self.text += data
        self.run_open = False
        self.append_child(self.current(), {"kind": kind, "start": start, "end": len(self.text)})

    def doctype(self):
        self.start_tag("DOCTYPE")
        self.open_pending()
        self.attribute("html")
        self.pop()


def narrow_node_bytes(nodes):
    def link(n):
        return NONE16 if n is None else n

    out = b""
    for n in nodes:
        head = struct.pack("<BHHH", n["kind"], link(n["parent"]), link(n["prev"]), link(n["next"]))
        if n["kind"] in (2, 3):
            out += head + struct.pack("<II", n["start"], n["end"])
        else:
            out += head + struct.pack("<HHHH", link(n["first"]), link(n["last"]), link(n["class_run"]),
                                      link(n["attr_run"]))
    return out


def content_stream(b):
    """The hashed stream of a compacted document (narrow records)."""

    def counted(items, fmt):
        return struct.pack("<Q", len(items)) + b"".join(struct.pack(fmt, *(i if isinstance(i, tuple) else (i,)))
                                                       for i in items)

    def counted_bytes(data):
        return struct.pack("<Q", len(data)) + data

    nodes = narrow_node_bytes(b.nodes)
    entry_index = sorted(range(len(b.entries)), key=lambda i: b.entries[i])
    return b"".join([
        b"\x00",  # narrow
        counted_bytes(nodes),
        counted(b.values.ends(), "<I"),
        counted_bytes(b.values.data()),
        counted(b.values.index(), "<H"),
        counted(b.entries, "<HH"),
        counted(entry_index, "<H"),
        counted(b.attr_runs, "<H"),
        counted(b.identities.ends(), "<I"),
        counted_bytes(b.identities.data()),
        counted(b.identities.index(), "<H"),
        counted(b.class_runs, "<H"),
        counted(b.ext_table, "<H"),
        counted(b.side_map, "<IH"),
        counted_bytes(b.text),
    ])


def build(events):
    b = Builder()
    for event in events:
        getattr(b, event[0])(*event[1:])
    return b


# The tokenizer's events for each page, by hand.
PAGES = {
    "": [],
    '<p class="a b" id=x>Hello <b>world</b></p><!-- note -->': [
        ("start_tag", "p"), ("attribute", "class", b"a b"), ("attribute", "id", b"x"), ("start_tag_end",),
        ("characters", 2, b"Hello "),
        ("start_tag", "b"), ("start_tag_end",), ("characters", 2, b"world"), ("end_tag", "b"),
        ("end_tag", "p"),
        ("characters", 3, b" note "),
    ],
    '<!DOCTYPE html><html><head><title>T</title></head><body><my-widget data-k="v">x</my-widget></body></html>': [
        ("doctype",),
        ("start_tag", "html"), ("start_tag_end",),
        ("start_tag", "head"), ("start_tag_end",),
        ("start_tag", "title"), ("start_tag_end",), ("characters", 2, b"T"), ("end_tag", "title"),
        ("end_tag", "head"),
        ("start_tag", "body"), ("start_tag_end",),
        ("start_tag", "my-widget"), ("attribute", "data-k", b"v"), ("start_tag_end",),
        ("characters", 2, b"x"), ("end_tag", "my-widget"),
        ("end_tag", "body"),
        ("end_tag", "html"),
    ],
}

# More extended names than the table has slots: the 64th name and every later
# element named like it go to the side map.
SIDE_MAP_PAGE = "".join(f"<x{i}></x{i}>" for i in range(64)) + "<x63></x63><x0></x0>"
PAGES[SIDE_MAP_PAGE] = [e for i in list(range(64)) + [63, 0]
                        for e in (("start_tag", f"x{i}"), ("start_tag_end",), ("end_tag", f"x{i}"))]


def main():
    assert hash_bytes(b"abc") == 0x80796D63C232ED86  # the worked example of the definition
    empty = content_stream(build([]))
    assert len(empty) == 128, len(empty)  # flag, 15 node bytes, fourteen counts
    assert len(build(PAGES[SIDE_MAP_PAGE]).side_map) == 2
    for html, events in PAGES.items():
        print(f"0x{hash_bytes(content_stream(build(events))):016X}  {html if len(html) < 120 else html[:60] + '...'!r}")
    hundred = bytes((i * 37 + 11) & 0xFF for i in range(100))
    print(f"0x{hash_bytes(hundred):016X}  bytes (i * 37 + 11) mod 256 for i < 100")


if __name__ == "__main__":
    main()
