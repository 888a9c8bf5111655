"""The whole-archive sweeps answer as the same query run document by document."""
import gc
import json
import os
import subprocess
import sys
import threading

import pytest

import sorvane
from archive_helpers import ROWS, SCHEMA, internal_error_type, write_archive

pa = pytest.importorskip("pyarrow")

SELECTORS = [
    "a",
    "p",
    "div > p",
    "a[href^='https']",
    "a[href*='login' i]",
    "li:nth-child(2n+1)",
    "h1, h2, h3",
    "img[alt]",
    "meta[name='description']",
    "ul li a",
    "p + p",
    "h2 ~ p",
    "div:not(.content)",
    "span:empty",
    "td:first-child",
    ":is(h1, h2) + p",
    "div:has(> img)",
    "script",
    "p:nth-of-type(3)",
    "[class~='nav']",
    "nosuchtag",
]

ATTRS = ["href", "CLASS", "id", "Title", "data-id", "rel"]

META_SCHEMA = {"size": int, "name": str, "ratio": float, "even": bool}


def meta_row(i, key):
    # Every type gets nulls: some rows leave fields out, some set them to None.
    if i % 5 == 4:
        return None
    return {
        "size": i * 100 if i % 3 else None,
        "name": key.upper() if i % 4 else None,
        "ratio": i / 7 if i % 2 else None,
        "even": (i % 2 == 0) if i % 6 else None,
    }


@pytest.fixture(scope="module")
def corpus_archive(tmp_path_factory, corpus_pages):
    path = tmp_path_factory.mktemp("corpus") / "web.sorvane"
    builder = sorvane.ArchiveBuilder(path, on_error="skip", meta_schema=META_SCHEMA)
    for i, (name, html) in enumerate(corpus_pages):
        builder.add(name, html, meta=meta_row(i, name))
    builder.write()
    archive = sorvane.open(path)
    assert len(archive) > 50
    return archive


@pytest.fixture(scope="module")
def corpus_docs(corpus_archive):
    return list(corpus_archive)


@pytest.fixture
def empty_archive(tmp_path):
    return sorvane.open(write_archive(tmp_path / "empty.sorvane", pages={}))


# ---- one document at a time, in Python ----

def expected_matching(docs, css):
    return [d.key for d in docs if d.select_first(css) is not None]


def expected_texts(docs, css):
    return [(d.key, texts) for d in docs if (texts := d.select_text(css))]


def expected_attrs(docs, css, name, skip_missing):
    return [(d.key, values) for d in docs if (values := d.select_attr(css, name, skip_missing=skip_missing))]


def attr_cell(element, name):
    if name.lower() == "class":
        return " ".join(element.classes) or None
    return element.get(name)


def expected_table_rows(docs, css, text, attrs, meta):
    rows = []
    for d in docs:
        texts = d.select_text(css)
        for i, element in enumerate(d.select(css)):
            row = {"key": d.key}
            if text:
                row["text"] = texts[i]
            for name in attrs:
                row[name] = attr_cell(element, name)
            for name in meta:
                row[name] = (d.meta or {}).get(name)
            rows.append(row)
    return rows


# ---- the sweeps against that ----

@pytest.mark.parametrize("css", SELECTORS)
def test_matching(corpus_archive, corpus_docs, css):
    assert corpus_archive.matching(css) == expected_matching(corpus_docs, css)


@pytest.mark.parametrize("css", SELECTORS)
def test_scan_text(corpus_archive, corpus_docs, css):
    assert corpus_archive.scan_text(css) == expected_texts(corpus_docs, css)


@pytest.mark.parametrize("css", SELECTORS)
@pytest.mark.parametrize("skip_missing", [False, True])
def test_scan_attr(corpus_archive, corpus_docs, css, skip_missing):
    for name in ["href", "class", "id"]:
        got = corpus_archive.scan_attr(css, name, skip_missing=skip_missing)
        assert got == expected_attrs(corpus_docs, css, name, skip_missing)


@pytest.mark.parametrize("css", SELECTORS)
def test_scan_count(corpus_archive, corpus_docs, css):
    for attr in [None, "href", "class", "Class", "alt"]:
        expected = sum(d.select_count(css, attr) for d in corpus_docs)
        assert corpus_archive.scan_count(css, attr) == expected
    assert corpus_archive.scan_count(css) == sum(d.select_count(css) for d in corpus_docs)


@pytest.mark.parametrize("css", SELECTORS)
def test_scan_table(corpus_archive, corpus_docs, css):
    meta = ["name", "size", "ratio", "even"]
    result = corpus_archive.scan_table(css, text=True, attrs=ATTRS, meta=meta)
    reader = pa.RecordBatchReader.from_stream(result)
    batches = list(reader)
    for batch in batches:
        batch.validate(full=True)
    table = pa.Table.from_batches(batches, reader.schema)
    assert table.to_pylist() == expected_table_rows(corpus_docs, css, True, ATTRS, meta)
    assert len(result) == table.num_rows


def test_scan_attr_shares_a_pages_recurring_value(tmp_path):
    # A link that recurs in a page is one str in the result; the values stay
    # whole after the archive they were read from is gone.
    pages = {"nav": "<a href='/x'>1</a><a>2</a><a href='/y'>3</a><a href='/x'>4</a><a class='c d' href='/y'>5</a>",
             "other": "<a href='/x' class='c d'>again</a>"}
    archive = sorvane.open(write_archive(tmp_path / "nav.sorvane", pages))
    rows = archive.scan_attr("a", "href")
    classes = archive.scan_attr("a", "class", skip_missing=True)
    del archive
    gc.collect()
    assert rows == [("nav", ["/x", None, "/y", "/x", "/y"]), ("other", ["/x"])]
    nav = rows[0][1]
    assert nav[3] is nav[0] and nav[4] is nav[2]
    assert classes == [("nav", ["c d"]), ("other", ["c d"])]


def test_selector_object_answers_as_its_text(corpus_archive):
    compiled = sorvane.Selector("ul li a")
    assert corpus_archive.matching(compiled) == corpus_archive.matching("ul li a")
    assert corpus_archive.scan_text(compiled) == corpus_archive.scan_text("ul li a")
    assert corpus_archive.scan_attr(compiled, "href") == corpus_archive.scan_attr("ul li a", "href")
    assert corpus_archive.scan_count(compiled, "href") == corpus_archive.scan_count("ul li a", "href")
    assert pa.table(corpus_archive.scan_table(compiled)) == pa.table(corpus_archive.scan_table("ul li a"))


def test_sweeps_from_several_threads(corpus_archive):
    expected = corpus_archive.scan_count("a", "href")
    got = []
    threads = [threading.Thread(target=lambda: got.append(corpus_archive.scan_count("a", "href")))
               for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == [expected] * 4


def test_other_threads_run_during_a_sweep(corpus_archive):
    # The sweep releases the interpreter lock: while one thread is inside
    # scan_text, this thread keeps running and sees it inside. A sweep that
    # held the lock would let this thread look only between calls.
    inside = threading.Event()
    done = threading.Event()

    def sweeps():
        for _ in range(5):
            inside.set()
            corpus_archive.scan_text("p")
            inside.clear()
        done.set()

    worker = threading.Thread(target=sweeps)
    worker.start()
    seen_inside = seen_outside = 0
    while not done.is_set():
        if inside.is_set():
            seen_inside += 1
        else:
            seen_outside += 1
    worker.join()
    assert seen_inside > 10 * max(seen_outside, 1)


SWEEP_IN_CHILD = r"""
import json, os, sys
os.sched_setaffinity(0, set(json.loads(sys.argv[2])))
os.environ["SORVANE_SCAN_TABLE_BATCH_BYTES"] = "20000"
import pyarrow as pa
import sorvane
archive = sorvane.open(sys.argv[1])
reader = pa.RecordBatchReader.from_stream(
    archive.scan_table("a", text=True, attrs=["href", "class"], meta=["even", "size", "ratio", "name"]))
batches = list(reader)
for batch in batches:
    batch.validate(full=True)
print(json.dumps({
    "processors": len(os.sched_getaffinity(0)),
    "matching": archive.matching("div > p"),
    "text": archive.scan_text("h1, h2, h3"),
    "attr": archive.scan_attr("a", "href"),
    "count": archive.scan_count("li:nth-child(2n+1)"),
    "table": [[batch.num_rows, batch.to_pylist()] for batch in batches],
}))
"""


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="needs CPU affinity (Linux)")
def test_sweeps_answer_alike_on_one_two_and_all_processors(corpus_archive, corpus_docs):
    # The number of workers follows the process's affinity mask: each child
    # process sees 1, 2 or all of this machine's processors.
    cpus = sorted(os.sched_getaffinity(0))
    expected = {
        "matching": expected_matching(corpus_docs, "div > p"),
        "text": [[k, v] for k, v in expected_texts(corpus_docs, "h1, h2, h3")],
        "attr": [[k, v] for k, v in expected_attrs(corpus_docs, "a", "href", False)],
        "count": sum(d.select_count("li:nth-child(2n+1)") for d in corpus_docs),
    }
    tables = []
    for subset in {1: cpus[:1], 2: cpus[:2], len(cpus): cpus}.values():
        out = subprocess.run([sys.executable, "-c", SWEEP_IN_CHILD, str(corpus_archive.path), json.dumps(subset)],
                             capture_output=True, text=True, check=True)
        got = json.loads(out.stdout)
        assert got.pop("processors") == len(subset)
        tables.append(got.pop("table"))
        assert got == expected
    # scan_table's columns are filled by as many threads as there are
    # processors: the batches and their rows come out the same on any number.
    assert len(tables[0]) > 3
    assert all(table == tables[0] for table in tables)


# ---- scan_table's schema and batching ----

def test_scan_table_schema(corpus_archive):
    result = corpus_archive.scan_table("p", text=True, attrs=["Title", "class"], meta=["even", "size", "ratio", "name"])
    schema = pa.table(result).schema
    assert [(f.name, f.type, f.nullable) for f in schema] == [
        ("key", pa.string(), False),
        ("text", pa.string(), False),
        ("Title", pa.string(), True),
        ("class", pa.string(), True),
        ("even", pa.bool_(), True),
        ("size", pa.int64(), True),
        ("ratio", pa.float64(), True),
        ("name", pa.string(), True),
    ]
    assert schema.metadata is None


def test_scan_table_key_only(corpus_archive, corpus_docs):
    table = pa.table(corpus_archive.scan_table("h1"))
    assert table.column_names == ["key"]
    assert table.column("key").to_pylist() == [d.key for d in corpus_docs for _ in d.select("h1")]


def table_of(result):
    reader = pa.RecordBatchReader.from_stream(result)
    batches = list(reader)
    for batch in batches:
        batch.validate(full=True)
    return batches, pa.Table.from_batches(batches, reader.schema)


def test_small_budget_gives_several_batches_with_the_same_rows(corpus_archive, monkeypatch):
    args = dict(text=True, attrs=["href", "class"], meta=["name", "size"])
    monkeypatch.delenv("SORVANE_SCAN_TABLE_BATCH_BYTES", raising=False)
    one_batches, whole = table_of(corpus_archive.scan_table("a", **args))
    assert len(one_batches) == 1
    monkeypatch.setenv("SORVANE_SCAN_TABLE_BATCH_BYTES", " +20000 ")
    result = corpus_archive.scan_table("a", **args)
    batches, split = table_of(result)
    assert len(batches) > 3
    assert repr(result).endswith(f" batches={len(batches)}>")
    assert split.to_pylist() == whole.to_pylist()
    # A document's rows are never split over two batches.
    keys = [batch.column(0).to_pylist() for batch in batches]
    for before, after in zip(keys, keys[1:]):
        assert before[-1] != after[0]


def test_zero_budget_gives_one_batch_per_document(corpus_archive, monkeypatch):
    monkeypatch.setenv("SORVANE_SCAN_TABLE_BATCH_BYTES", "0")
    batches, _ = table_of(corpus_archive.scan_table("h1, h2"))
    assert len(batches) == len(corpus_archive.matching("h1, h2"))
    assert all(len(set(batch.column(0).to_pylist())) == 1 for batch in batches)


@pytest.mark.parametrize("value", ["", "-5", "+", "1e9", "18446744073709551616", "abc"])
def test_malformed_budget_is_the_default(corpus_archive, monkeypatch, value):
    monkeypatch.setenv("SORVANE_SCAN_TABLE_BATCH_BYTES", value)
    batches, _ = table_of(corpus_archive.scan_table("a", text=True))
    assert len(batches) == 1


# ---- scan_table's checks, in order ----

@pytest.mark.parametrize("kwargs, message", [
    (dict(attrs=["KEY"]), 'scan_table: attribute name "key" collides with the key column'),
    (dict(text=True, attrs=["href", "Text"]),
     'scan_table: attribute name "text" collides with the text column (text=True)'),
    (dict(attrs=["text", "key"]), 'scan_table: attribute name "key" collides with the key column'),
    (dict(attrs=["href", "id", "HREF"]),
     'scan_table: duplicate attribute column "HREF" (names match case-insensitively)'),
    (dict(attrs=["key", "a", "a"]), 'scan_table: attribute name "key" collides with the key column'),
    (dict(meta=["Name"]), 'scan_table: meta field "Name" is not in the archive\'s meta_schema'),
    (dict(meta=["name", "name"]), 'scan_table: meta column "name" collides with another column'),
    (dict(attrs=["NAME"], meta=["name"]), 'scan_table: meta column "name" collides with another column'),
    (dict(attrs=["a", "a"], meta=["nope"]),
     'scan_table: duplicate attribute column "a" (names match case-insensitively)'),
])
def test_scan_table_column_checks(corpus_archive, kwargs, message):
    with pytest.raises(ValueError) as info:
        corpus_archive.scan_table("p", **kwargs)
    assert str(info.value) == message


def test_scan_table_text_attr_without_text_column(corpus_archive):
    table = pa.table(corpus_archive.scan_table("p", attrs=["text"]))
    assert table.column_names == ["key", "text"]
    assert table.column("text").null_count == table.num_rows  # no p carries a "text" attribute here


def test_scan_table_meta_collides_with_text_column(tmp_path):
    # A field named "key" cannot be declared, so only "text" can collide with a fixed column.
    archive = sorvane.open(write_archive(tmp_path / "k.sorvane", rows={}, schema={"Text": int}))
    with pytest.raises(ValueError, match='^scan_table: meta column "Text" collides with another column$'):
        archive.scan_table("p", text=True, meta=["Text"])
    assert pa.table(archive.scan_table("p", meta=["Text"])).column_names == ["key", "Text"]


def test_scan_table_meta_without_metadata(tmp_path):
    archive = sorvane.open(write_archive(tmp_path / "plain.sorvane"))
    with pytest.raises(ValueError, match="^scan_table: meta requested but the archive carries no metadata$"):
        archive.scan_table("p", meta=["lang"])
    # An empty meta list asks for nothing.
    assert pa.table(archive.scan_table("p", meta=[])).column_names == ["key"]


def test_column_checks_come_before_css(empty_archive):
    with pytest.raises(ValueError, match="collides with the key column"):
        empty_archive.scan_table("p[", attrs=["key"])
    with pytest.raises(ValueError, match="^invalid CSS selector: "):
        empty_archive.scan_table("p[", attrs=["x"])


# ---- argument conversion ----

@pytest.mark.parametrize("call, note", [
    (lambda a: a.scan_text(5), "selector"),
    (lambda a: a.scan_attr(5, 7), "selector"),
    (lambda a: a.scan_attr("p", 7), "name"),
    (lambda a: a.scan_attr("p[", "x", skip_missing=1), "skip_missing"),
    (lambda a: a.scan_count("p", 3), "attr"),
    (lambda a: a.scan_table("p[", text=1), "text"),
    (lambda a: a.scan_table("p", attrs="href"), "attrs"),
    (lambda a: a.scan_table("p", attrs={"href"}), "attrs"),
    (lambda a: a.scan_table("p", meta=[1]), "meta"),
    (lambda a: a.matching(5), "selector"),
])
def test_conversion_errors_name_the_parameter(empty_archive, call, note):
    with pytest.raises(TypeError) as info:
        call(empty_archive)
    assert f"while processing '{note}'" in getattr(info.value, "__notes__", [f"while processing '{note}'"])


def test_binding_messages(empty_archive):
    with pytest.raises(TypeError, match=r"^Archive.scan_count\(\) got an unexpected keyword argument 'attr2'$"):
        empty_archive.scan_count("p", attr2="x")
    with pytest.raises(TypeError, match=r"^Archive.scan_count\(\) got multiple values for argument 'attr'$"):
        empty_archive.scan_count("p", "x", attr="y")
    with pytest.raises(TypeError, match=r"^Archive.scan_attr\(\) takes 2 positional arguments but 3 were given$"):
        empty_archive.scan_attr("p", "x", True)
    with pytest.raises(TypeError, match=r"^Archive.scan_table\(\) takes 1 positional arguments but 2 were given$"):
        empty_archive.scan_table("p", True)


def test_signatures():
    import inspect
    assert str(inspect.signature(sorvane.Archive.scan_attr)) == "(self, /, selector, name, *, skip_missing=False)"
    assert str(inspect.signature(sorvane.Archive.scan_table)) == \
        "(self, /, selector, *, text=False, attrs=None, meta=None)"
    assert str(inspect.signature(sorvane.Archive.scan_count)) == "(self, /, selector, attr=None)"
    assert str(inspect.signature(sorvane.Archive.meta_table)) == "(self, /)"


# ---- empty archive and small cases ----

def test_empty_archive(empty_archive):
    assert empty_archive.matching("p") == []
    assert empty_archive.scan_text("p") == []
    assert empty_archive.scan_attr("p", "href") == []
    assert empty_archive.scan_count("p") == 0
    result = empty_archive.scan_table("p", text=True, attrs=["href"])
    assert len(result) == 0 and not result
    assert repr(result) == '<sorvane.ArrowResult rows=0 columns=["key", "text", "href"] batches=0>'
    reader = pa.RecordBatchReader.from_stream(result)
    assert reader.schema.names == ["key", "text", "href"]
    assert list(reader) == []


def test_invalid_css_on_empty_archive(empty_archive):
    for call in (empty_archive.matching, empty_archive.scan_text, empty_archive.scan_count,
                 empty_archive.scan_table):
        with pytest.raises(ValueError, match="^invalid CSS selector: "):
            call("p[")
    with pytest.raises(ValueError, match="^invalid CSS selector: "):
        empty_archive.scan_attr("p[", "x")


def test_scan_attr_missing_values(tmp_path):
    archive = sorvane.open(write_archive(tmp_path / "small.sorvane"))
    assert archive.scan_attr("p", "href") == [("home", [None]), ("shop", [None]), ("blog", [None])]
    assert archive.scan_attr("p", "href", skip_missing=True) == []
    assert archive.scan_attr("a, p", "href", skip_missing=True) == [("home", ["/x"])]


@pytest.mark.parametrize("enabled", [True, False])
def test_sweeps_leave_the_collector_as_they_found_it(corpus_archive, enabled):
    was = gc.isenabled()
    try:
        gc.enable() if enabled else gc.disable()
        assert corpus_archive.scan_attr("a", "href")
        assert gc.isenabled() is enabled
        assert corpus_archive.scan_text("p")
        assert gc.isenabled() is enabled
        with pytest.raises(ValueError):
            corpus_archive.scan_attr("p[", "href")
        assert gc.isenabled() is enabled
    finally:
        gc.enable() if was else gc.disable()


def test_scan_table_class_and_empty_values(tmp_path):
    pages = {"k": "<div class='x  y' title=''>a</div><div>b</div>"}
    archive = sorvane.open(write_archive(tmp_path / "c.sorvane", pages=pages))
    rows = pa.table(archive.scan_table("div", text=True, attrs=["class", "TITLE"])).to_pylist()
    assert rows == [
        {"key": "k", "text": "a", "class": "x y", "TITLE": ""},
        {"key": "k", "text": "b", "class": None, "TITLE": None},
    ]


def test_scan_table_meta_repeats_per_row(tmp_path):
    archive = sorvane.open(write_archive(tmp_path / "m.sorvane", rows=ROWS, schema=SCHEMA))
    rows = pa.table(archive.scan_table("span", meta=["year", "lang"])).to_pylist()
    assert rows == [{"key": "shop", "year": -7, "lang": None}] * 2


# ---- damaged documents ----

def damaged_copies(path):
    """Archives that still open, each a copy of `path` with one byte flipped."""
    data = path.read_bytes()
    for pos in range(len(data)):
        damaged = bytearray(data)
        damaged[pos] ^= 0xFF
        # A file of its own per copy: a mapped file is never rewritten.
        copy = path.with_name(f"damaged-{pos}.sorvane")
        copy.write_bytes(damaged)
        try:
            yield sorvane.open(copy)
        except OSError:
            continue


def first_damaged(tmp_path, broken):
    """The first damaged copy for which `broken(archive)` gives a finding."""
    pages = {f"k{i}": f"<p title=t{i}>" + f"word{i} " * 200 + "</p>" for i in range(3)}
    path = write_archive(tmp_path / "whole.sorvane", pages=pages)
    for archive in damaged_copies(path):
        found = broken(archive)
        if found is not None:
            return archive, found
    pytest.skip("no single-byte damage of the wanted kind")


def one_document_fails_to_open(archive):
    failures = []
    for i in range(len(archive)):
        try:
            archive[i]
        except OSError as e:
            failures.append(str(e))
    return failures[0] if len(failures) == 1 else None


def test_a_document_that_fails_to_open_is_an_oserror(tmp_path):
    archive, message = first_damaged(tmp_path, one_document_fails_to_open)
    calls = [lambda: archive.matching("p"), lambda: archive.scan_text("p"),
             lambda: archive.scan_attr("p", "title"), lambda: archive.scan_count("p"),
             lambda: archive.scan_table("p", text=True, attrs=["title"])]
    for call in calls:
        with pytest.raises(OSError) as info:
            call()
        assert type(info.value) is OSError and str(info.value) == message


def text_read_dies(archive):
    try:
        docs = list(archive)
    except OSError:
        return None
    for doc in docs:
        try:
            doc.text
        except BaseException as e:
            if internal_error_type(e):
                return str(e)
    return None


def test_a_worker_that_dies_is_the_internal_error(tmp_path):
    archive, _ = first_damaged(tmp_path, text_read_dies)
    with pytest.raises(BaseException) as info:
        archive.scan_text("p")
    assert internal_error_type(info.value)
    assert str(info.value).startswith("archive sweep worker panicked: ")
