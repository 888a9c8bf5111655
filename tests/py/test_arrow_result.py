"""ArrowResult and Archive.meta_table, read by real Arrow consumers."""
import ctypes
import gc
import os
import threading

import pytest

import sorvane
from archive_helpers import ROWS, SCHEMA, write_archive

pa = pytest.importorskip("pyarrow")
pl = pytest.importorskip("polars")
duckdb = pytest.importorskip("duckdb")

EXPECTED_ROWS = [
    {"key": "home", "lang": "en", "year": 2021, "score": 0.5, "draft": False},
    {"key": "shop", "lang": None, "year": -7, "score": None, "draft": None},
    {"key": "blog", "lang": None, "year": None, "score": None, "draft": None},
]


@pytest.fixture
def meta_archive(tmp_path):
    return sorvane.open(write_archive(tmp_path / "meta.sorvane", rows=ROWS, schema=SCHEMA))


@pytest.fixture
def plain_archive(tmp_path):
    return sorvane.open(write_archive(tmp_path / "plain.sorvane"))


@pytest.fixture
def empty_meta_archive(tmp_path):
    return sorvane.open(write_archive(tmp_path / "empty.sorvane", pages={}, rows={}, schema=SCHEMA))


class CapsuleHolder:
    """Hands one already exported capsule to a reader."""

    def __init__(self, capsule):
        self.capsule = capsule

    def __arrow_c_stream__(self, requested_schema=None):
        return self.capsule


def read_validated(obj):
    """Every batch of the stream, each fully validated."""
    reader = pa.RecordBatchReader.from_stream(obj)
    batches = list(reader)
    for batch in batches:
        batch.validate(full=True)
    return reader.schema, batches


# ---- meta_table ----

def test_meta_table_types_and_nullability(meta_archive):
    schema, batches = read_validated(meta_archive.meta_table())
    assert [(f.name, f.type, f.nullable) for f in schema] == [
        ("key", pa.string(), False),
        ("lang", pa.string(), True),
        ("year", pa.int64(), True),
        ("score", pa.float64(), True),
        ("draft", pa.bool_(), True),
    ]
    assert schema.metadata is None and all(f.metadata is None for f in schema)
    assert len(batches) == 1


def test_meta_table_values_and_nulls_in_archive_order(meta_archive):
    # Keys come in insertion order ("home", "shop", "blog"), not sorted.
    assert pa.table(meta_archive.meta_table()).to_pylist() == EXPECTED_ROWS


def test_meta_table_null_counts(meta_archive):
    table = pa.table(meta_archive.meta_table())
    assert [table.column(name).null_count for name in table.column_names] == [0, 2, 1, 2, 2]


def test_meta_table_repr_and_len(meta_archive):
    result = meta_archive.meta_table()
    assert len(result) == 3
    assert repr(result) == (
        '<sorvane.ArrowResult rows=3 columns=["key", "lang", "year", "score", "draft"] batches=1>'
    )


def test_repr_quotes_column_names(tmp_path):
    schema = {'say "hi"': str, "tab\there": int}
    archive = sorvane.open(write_archive(tmp_path / "q.sorvane", pages={"k": "<p>"}, rows={}, schema=schema))
    assert repr(archive.meta_table()) == (
        '<sorvane.ArrowResult rows=1 columns=["key", "say \\"hi\\"", "tab\\there"] batches=1>'
    )


def test_meta_table_without_documents_is_one_empty_batch(empty_meta_archive):
    result = empty_meta_archive.meta_table()
    assert len(result) == 0 and not result
    schema, batches = read_validated(result)
    assert schema.names == ["key", "lang", "year", "score", "draft"]
    assert len(batches) == 1 and batches[0].num_rows == 0
    assert repr(result).endswith(" batches=1>")


def test_meta_table_without_metadata(plain_archive):
    with pytest.raises(ValueError, match=r"^archive carries no metadata$"):
        plain_archive.meta_table()


def test_meta_table_takes_no_arguments(meta_archive):
    with pytest.raises(TypeError):
        meta_archive.meta_table(1)


def test_meta_table_large_is_one_batch(tmp_path):
    pages = {f"doc-{i:05}": "<p>x</p>" for i in range(3000)}
    rows = {key: {"year": i if i % 3 else None} for i, key in enumerate(pages)}
    archive = sorvane.open(write_archive(tmp_path / "big.sorvane", pages=pages, rows=rows, schema={"year": int}))
    schema, batches = read_validated(archive.meta_table())
    assert len(batches) == 1
    table = pa.Table.from_batches(batches, schema)
    assert table.column("key").to_pylist() == list(pages)
    assert table.column("year").to_pylist() == [i if i % 3 else None for i in range(3000)]


# ---- consumers ----

def test_pyarrow_table(meta_archive):
    assert pa.table(meta_archive.meta_table()).num_rows == 3


def test_polars(meta_archive):
    frame = pl.DataFrame(meta_archive.meta_table())
    assert frame.columns == ["key", "lang", "year", "score", "draft"]
    assert frame.dtypes == [pl.String, pl.String, pl.Int64, pl.Float64, pl.Boolean]
    assert frame.rows(named=True) == EXPECTED_ROWS


def test_duckdb_query(meta_archive):
    result = meta_archive.meta_table()
    rows = duckdb.sql("SELECT key, year FROM result WHERE year IS NOT NULL ORDER BY year").fetchall()
    assert rows == [("shop", -7), ("home", 2021)]
    assert duckdb.sql("SELECT count(*) FILTER (WHERE draft IS NULL) FROM result").fetchall() == [(2,)]


# ---- the stream export ----

def test_export_twice_gives_two_full_streams(meta_archive):
    result = meta_archive.meta_table()
    first = result.__arrow_c_stream__()
    second = result.__arrow_c_stream__()
    assert first is not second
    for capsule in (second, first):
        _, batches = read_validated(CapsuleHolder(capsule))
        assert pa.Table.from_batches(batches).to_pylist() == EXPECTED_ROWS


def test_capsule_name(meta_archive):
    capsule = meta_archive.meta_table().__arrow_c_stream__()
    assert type(capsule).__name__ == "PyCapsule"
    get_name = ctypes.pythonapi.PyCapsule_GetName
    get_name.restype = ctypes.c_char_p
    get_name.argtypes = [ctypes.py_object]
    assert get_name(capsule) == b"arrow_array_stream"


@pytest.mark.parametrize("call", [
    lambda r: r.__arrow_c_stream__(None),
    lambda r: r.__arrow_c_stream__(pa.schema([("other", pa.int8())])),
    lambda r: r.__arrow_c_stream__(requested_schema=object()),
    lambda r: r.__arrow_c_stream__(requested_schema=12),
])
def test_requested_schema_is_ignored(meta_archive, call):
    _, batches = read_validated(CapsuleHolder(call(meta_archive.meta_table())))
    assert pa.Table.from_batches(batches).to_pylist() == EXPECTED_ROWS


def test_stream_signature_and_binding(meta_archive):
    method = sorvane.ArrowResult.__arrow_c_stream__
    assert method.__text_signature__ == "($self, requested_schema=None)"
    assert "arrow_array_stream" in method.__doc__
    result = meta_archive.meta_table()
    with pytest.raises(TypeError, match=r"takes from 0 to 1 positional arguments but 2 were given"):
        result.__arrow_c_stream__(1, 2)
    with pytest.raises(TypeError, match=r"got an unexpected keyword argument 'schema'"):
        result.__arrow_c_stream__(schema=None)


class ArrowArrayStream(ctypes.Structure):
    _fields_ = [
        ("get_schema", ctypes.c_void_p),
        ("get_next", ctypes.c_void_p),
        ("get_last_error", ctypes.c_void_p),
        ("release", ctypes.c_void_p),
        ("private_data", ctypes.c_void_p),
    ]


RELEASE = ctypes.CFUNCTYPE(None, ctypes.c_void_p)


def counting_release(capsule):
    """Wraps the stream's release callback to count its calls; keep the returned wrapper alive."""
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.c_void_p
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    stream = ArrowArrayStream.from_address(get_pointer(capsule, b"arrow_array_stream"))
    original = RELEASE(stream.release)
    calls = []

    def release(address):
        calls.append(address)
        original(address)

    wrapper = RELEASE(release)
    stream.release = ctypes.cast(wrapper, ctypes.c_void_p).value
    return calls, wrapper


def test_dropped_capsule_releases_its_stream_once(meta_archive):
    capsule = meta_archive.meta_table().__arrow_c_stream__()
    calls, wrapper = counting_release(capsule)
    del capsule
    gc.collect()
    assert len(calls) == 1


def test_consumed_capsule_is_released_by_its_consumer_only(meta_archive):
    capsule = meta_archive.meta_table().__arrow_c_stream__()
    calls, wrapper = counting_release(capsule)
    reader = pa.RecordBatchReader.from_stream(CapsuleHolder(capsule))
    del capsule
    gc.collect()
    assert calls == []  # the consumer owns the stream now
    assert reader.read_all().num_rows == 3
    del reader
    gc.collect()
    assert len(calls) == 1


def test_stream_outlives_result_and_archive_on_another_thread(tmp_path):
    archive = sorvane.open(write_archive(tmp_path / "t.sorvane", rows=ROWS, schema=SCHEMA))
    result = archive.meta_table()
    capsule = result.__arrow_c_stream__()
    del result, archive
    gc.collect()
    got = []

    def consume():
        _, batches = read_validated(CapsuleHolder(capsule))
        got.append(pa.Table.from_batches(batches).to_pylist())

    worker = threading.Thread(target=consume)
    worker.start()
    worker.join()
    assert got == [EXPECTED_ROWS]


# ---- the class ----

def test_no_constructor_and_no_subclass():
    with pytest.raises(TypeError):
        sorvane.ArrowResult()
    with pytest.raises(TypeError):
        type("Sub", (sorvane.ArrowResult,), {})


def test_immutable(meta_archive):
    result = meta_archive.meta_table()
    with pytest.raises(AttributeError):
        result.extra = 1


def test_module_order():
    assert sorvane.__all__.index("ArrowResult") == sorvane.__all__.index("ArchiveIter") + 1
    assert sorvane.__all__.index("Document") == sorvane.__all__.index("ArrowResult") + 1


# ---- no leak ----

def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="needs /proc")
def test_export_loop_does_not_grow_memory(tmp_path):
    # Long keys make each result about 1 MB, so a leaked result, stream or
    # batch would add hundreds of MB over the loop.
    pages = {f"{i:06}-" + "k" * 500: "<p>x</p>" for i in range(2000)}
    archive = sorvane.open(write_archive(tmp_path / "leak.sorvane", pages=pages, rows={},
                                         schema={"n": int}))

    def once():
        result = archive.meta_table()
        assert pa.table(result).num_rows == 2000
        result.__arrow_c_stream__()  # dropped unconsumed
        pl.DataFrame(result)

    for _ in range(50):
        once()
    gc.collect()
    before = rss_bytes()
    for _ in range(300):
        once()
    gc.collect()
    assert rss_bytes() - before < 64 * 1024 * 1024
