import inspect
import os
import stat

import pytest

import sorvane
from archive_helpers import PAGES, internal_error_type

OVER_CAPACITY = "<div>" * 8193
CAPACITY_TEXT = "document exceeds sorvane per-document capacity: element nesting exceeds 8192"


def keys_of(path):
    return sorvane.open(path).keys()


def test_build_and_read_back(tmp_path):
    path = tmp_path / "a.sorvane"
    builder = sorvane.ArchiveBuilder(path)
    for key, html in PAGES.items():
        assert builder.add(key, html) is None
    assert builder.write() is None
    archive = sorvane.open(path)
    assert archive.keys() == list(PAGES)
    for key, html in PAGES.items():
        assert archive[key].to_html() == sorvane.parse(html).to_html()


def test_duplicate_keys_keep_the_first(tmp_path):
    path = tmp_path / "a.sorvane"
    builder = sorvane.ArchiveBuilder(path, meta_schema={"n": int})
    builder.add("k", "<p>first</p>", meta={"n": 1})
    builder.add("k", "<p>second</p>", meta={"n": 2})
    builder.add_document("k", sorvane.parse("<p>third</p>"))
    builder.write()
    archive = sorvane.open(path)
    assert len(archive) == 1
    assert archive["k"].text == "first" and archive["k"].meta == {"n": 1}


def test_metadata_of_all_four_types_and_nulls(tmp_path):
    path = tmp_path / "a.sorvane"
    schema = {"s": str, "i": int, "f": float, "b": bool}
    builder = sorvane.ArchiveBuilder(path, meta_schema=schema)

    class Index:
        def __index__(self):
            return 12

    class Float:
        def __float__(self):
            return 2.5

    class Text(str):
        pass

    rows = {
        "full": {"s": "été", "i": -(2**63), "f": 1e300, "b": True},
        "nulls": {"s": None, "i": None, "f": None, "b": None},
        "empty": {},
        "absent": None,
        "coerced": {"s": Text("t"), "i": Index(), "f": 3, "b": False},
        "float_protocols": {"f": Float(), "i": 2**63 - 1},
        "float_index": {"f": Index()},
    }
    for key, meta in rows.items():
        builder.add(key, "<p>", meta=meta)
    builder.write()
    archive = sorvane.open(path)
    assert archive.meta_schema == schema
    none = {"s": None, "i": None, "f": None, "b": None}
    assert archive["full"].meta == {"s": "été", "i": -(2**63), "f": 1e300, "b": True}
    assert archive["nulls"].meta == none
    assert archive["empty"].meta == none
    assert archive["absent"].meta == none
    assert archive["coerced"].meta == {"s": "t", "i": 12, "f": 3.0, "b": False}
    assert type(archive["coerced"].meta["f"]) is float
    assert archive["float_protocols"].meta == dict(none, f=2.5, i=2**63 - 1)
    assert archive["float_index"].meta == dict(none, f=12.0)


@pytest.mark.parametrize("schema, exc, message", [
    ({}, ValueError, "meta_schema must declare at least one field"),
    ({"Key": str}, ValueError, 'meta_schema field "key" collides with the key column'),
    ({"a": int, "KEY": str}, ValueError, 'meta_schema field "key" collides with the key column'),
    ({1: str}, TypeError, "meta_schema keys must be field-name strings"),
    ({"year": "int"}, TypeError, 'meta_schema["year"] must be one of the types str, int, float, bool'),
    ({"year": 5}, TypeError, 'meta_schema["year"] must be one of the types str, int, float, bool'),
    ({"x": type("MyInt", (int,), {})}, TypeError, 'meta_schema["x"] must be one of the types str, int, float, bool'),
    ({"a\tb": list}, TypeError, 'meta_schema["a\\tb"] must be one of the types str, int, float, bool'),
])
def test_meta_schema_refusals(schema, exc, message):
    with pytest.raises(exc) as info:
        sorvane.ArchiveBuilder(meta_schema=schema)
    assert str(info.value) == message


def test_duplicate_schema_field():
    class Name(str):
        def __hash__(self):
            return id(self)

        def __eq__(self, other):
            return self is other

    with pytest.raises(ValueError) as info:
        sorvane.ArchiveBuilder(meta_schema={Name("a"): int, Name("a"): str})
    assert str(info.value) == 'duplicate meta_schema field "a"'


@pytest.fixture
def builder():
    return sorvane.ArchiveBuilder(meta_schema={"lang": str, "year": int, "score": float, "ok": bool})


@pytest.mark.parametrize("meta, exc, message", [
    ({"year": True}, TypeError, 'meta field "year" is declared int, got bool'),
    ({"year": 1.0}, TypeError, 'meta field "year" is declared int, got float'),
    ({"year": "1"}, TypeError, 'meta field "year" is declared int, got str'),
    ({"year": 2**63}, TypeError, 'meta field "year" is declared int, got int'),
    ({"lang": 5}, TypeError, 'meta field "lang" is declared str, got int'),
    ({"lang": b"en"}, TypeError, 'meta field "lang" is declared str, got bytes'),
    ({"score": True}, TypeError, 'meta field "score" is declared float, got bool'),
    ({"score": "1.5"}, TypeError, 'meta field "score" is declared float, got str'),
    ({"ok": 1}, TypeError, 'meta field "ok" is declared bool, got int'),
    ({"x": 1}, ValueError, 'meta field "x" is not in the archive\'s meta_schema'),
    ({"Lang": "en"}, ValueError, 'meta field "Lang" is not in the archive\'s meta_schema'),
    ({1: "en"}, TypeError, "meta keys must be field-name strings"),
    # The first failing field in schema order is reported, after every key was checked.
    ({"ok": 1, "lang": 5}, TypeError, 'meta field "lang" is declared str, got int'),
    ({"lang": 5, "x": 1}, ValueError, 'meta field "x" is not in the archive\'s meta_schema'),
])
def test_meta_refusals(builder, meta, exc, message):
    for add in (lambda: builder.add("k", "<p>", meta=meta),
                lambda: builder.add_document("k", sorvane.parse("<p>"), meta=meta)):
        with pytest.raises(exc) as info:
            add()
        assert str(info.value) == message


def test_meta_of_the_wrong_type(builder):
    with pytest.raises(TypeError) as info:
        builder.add("k", "<p>", meta=[("lang", "en")])
    assert str(info.value) == "'list' object is not an instance of 'dict'"
    assert info.value.__notes__ == ["while processing 'meta'"]


def test_meta_without_schema():
    with pytest.raises(ValueError) as info:
        sorvane.ArchiveBuilder().add("k", "<p>", meta={})
    assert str(info.value) == "meta given but the builder was constructed without a meta_schema"


def test_meta_type_name_that_cannot_be_read(builder):
    class Meta(type):
        def __getattribute__(cls, name):
            if name == "__name__":
                raise RuntimeError("no name")
            return super().__getattribute__(name)

    class Odd(metaclass=Meta):
        pass

    with pytest.raises(TypeError) as info:
        builder.add("k", "<p>", meta={"year": Odd()})
    assert str(info.value) == 'meta field "year" is declared int, got ?'


def test_meta_walk_holds_what_it_reads(tmp_path):
    # Conversions run Python code that empties the dict; the walk must still
    # read the values it was given (and never freed ones).
    path = tmp_path / "a.sorvane"
    builder = sorvane.ArchiveBuilder(path, meta_schema={"year": int, "score": float, "lang": str})
    meta = {}

    class Clearing:
        def __index__(self):
            meta.clear()
            return 7

        def __float__(self):
            meta.clear()
            return 0.25

    meta.update(year=Clearing(), score=Clearing(), lang="".join(["e", "n"]))
    builder.add("k", "<p>", meta=meta)

    class Named(type):
        def __getattribute__(cls, name):
            if name == "__name__":
                bad.clear()
            return super().__getattribute__(name)

    class Wrong(metaclass=Named):
        pass

    bad = {"year": Wrong(), "lang": "".join(["f", "r"])}
    with pytest.raises(TypeError) as info:
        builder.add("j", "<p>", meta=bad)
    assert str(info.value) == 'meta field "year" is declared int, got Wrong'
    builder.write()
    assert sorvane.open(path)["k"].meta == {"year": 7, "score": 0.25, "lang": "en"}


def test_on_error(tmp_path):
    with pytest.raises(ValueError) as info:
        sorvane.ArchiveBuilder(on_error="SKIP")
    assert str(info.value) == "on_error must be 'raise' or 'skip', got \"SKIP\""
    for bad in (None, 1):
        with pytest.raises(TypeError) as info:
            sorvane.ArchiveBuilder(on_error=bad)
        assert info.value.__notes__ == ["while processing 'on_error'"]
    raising = sorvane.ArchiveBuilder(on_error="raise")
    with pytest.raises(ValueError) as info:
        raising.add("big", OVER_CAPACITY)
    assert str(info.value) == CAPACITY_TEXT
    assert raising.skipped == []


def test_skip_over_capacity_documents(tmp_path):
    path = tmp_path / "a.sorvane"
    builder = sorvane.ArchiveBuilder(path, on_error="skip", meta_schema={"n": int})
    builder.add("a", "<p>a</p>", meta={"n": 1})
    assert builder.add("big", OVER_CAPACITY, meta={"n": 2}) is None
    builder.add("b", "<p>b</p>")
    builder.add("big", OVER_CAPACITY)   # skipped again, even as a repeated key
    builder.add("a", OVER_CAPACITY)     # the capacity check comes before the key test
    assert builder.skipped == ["big", "big", "a"]
    assert builder.skipped is not builder.skipped
    builder.write()
    assert keys_of(path) == ["a", "b"]
    assert builder.skipped == ["big", "big", "a"]


def test_constructor_converts_in_order():
    with pytest.raises(TypeError) as info:
        sorvane.ArchiveBuilder(b"x", on_error=5, meta_schema=[])
    assert info.value.__notes__ == ["while processing 'path'"]
    with pytest.raises(TypeError) as info:
        sorvane.ArchiveBuilder("x", on_error=5, meta_schema=[])
    assert info.value.__notes__ == ["while processing 'on_error'"]
    with pytest.raises(TypeError) as info:
        sorvane.ArchiveBuilder("x", on_error="bad", meta_schema=[])
    assert str(info.value) == "'list' object is not an instance of 'dict'"
    assert info.value.__notes__ == ["while processing 'meta_schema'"]
    with pytest.raises(ValueError) as info:
        sorvane.ArchiveBuilder("x", on_error="bad", meta_schema={})
    assert str(info.value).startswith("on_error must be")
    with pytest.raises(ValueError) as info:
        sorvane.ArchiveBuilder("x\0y")
    assert str(info.value) == "embedded null character in path"
    with pytest.raises(TypeError) as info:
        sorvane.ArchiveBuilder("x", "raise")
    assert str(info.value) == "ArchiveBuilder.__new__() takes from 0 to 1 positional arguments but 2 were given"


def test_write_paths(tmp_path):
    builder = sorvane.ArchiveBuilder()
    builder.add("k", "<p>x</p>")
    with pytest.raises(ValueError) as info:
        builder.write()
    assert str(info.value) == "no path: pass write(path) or construct ArchiveBuilder(path)"
    for bad, exc in ((b"x.sorvane", TypeError), ("x\0.sorvane", ValueError), (5, TypeError)):
        with pytest.raises(exc) as info:
            builder.write(bad)
        assert info.value.__notes__ == ["while processing 'path'"]
    builder.write(tmp_path / "out.sorvane")   # a refused path left every document in place
    assert keys_of(tmp_path / "out.sorvane") == ["k"]


def test_write_path_overrides_the_construction_path(tmp_path):
    builder = sorvane.ArchiveBuilder(tmp_path / "first.sorvane")
    builder.add("k", "<p>")
    builder.write(str(tmp_path / "second.sorvane"))
    assert not (tmp_path / "first.sorvane").exists()
    assert keys_of(tmp_path / "second.sorvane") == ["k"]


def test_write_to_a_directory_fails_with_the_renames_error_and_consumes(tmp_path):
    target = tmp_path / "dir.sorvane"
    target.mkdir()
    builder = sorvane.ArchiveBuilder()
    builder.add("k", "<p>")
    with pytest.raises(OSError) as info:
        builder.write(target)
    assert type(info.value) is OSError
    # The directory cannot be opened for the lock check, so the rename decides.
    assert str(info.value).startswith(f"Failed to write archive: failed to rename file from {target}.tmp to {target}: ")
    with pytest.raises(RuntimeError) as info:
        builder.write(tmp_path / "later.sorvane")
    assert str(info.value) == "archive already written"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["dir.sorvane"]


def test_write_over_a_fifo_replaces_it_without_blocking(tmp_path):
    import os
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    builder = sorvane.ArchiveBuilder()
    builder.add("k", "<p>")
    builder.write(fifo)  # never opened: the lock check skips what is no regular file
    assert keys_of(fifo) == ["k"]
    assert sorted(p.name for p in tmp_path.iterdir()) == ["fifo"]


@pytest.mark.skipif(os.name != "posix", reason="POSIX permission bits")
@pytest.mark.parametrize("umask", [0o022, 0o077], ids=["umask 022", "umask 077"])
@pytest.mark.parametrize("mode", [0o600, 0o640, 0o755, None], ids=["0600", "0640", "0755", "no target"])
def test_a_rebuilt_archive_keeps_the_permission_bits_of_the_file_it_replaces(tmp_path, umask, mode):
    target = tmp_path / "a.sorvane"
    old_umask = os.umask(umask)
    try:
        if mode is not None:
            old = sorvane.ArchiveBuilder(target)
            old.add("old", "<p>old</p>")
            old.write()
            os.chmod(target, mode)
        builder = sorvane.ArchiveBuilder(target)
        builder.add("new", "<p>new</p>")
        builder.write()
    finally:
        os.umask(old_umask)
    # A new file gets what any new file gets.
    assert stat.S_IMODE(os.stat(target).st_mode) == (0o666 & ~umask if mode is None else mode)
    assert keys_of(target) == ["new"]


@pytest.mark.skipif(not hasattr(os, "geteuid") or os.geteuid() != 0, reason="needs root to hand a file to another user")
def test_a_rebuild_by_root_keeps_the_owner_and_group_of_the_file_it_replaces(tmp_path):
    import pwd
    nobody = pwd.getpwnam("nobody")
    target = tmp_path / "a.sorvane"
    old = sorvane.ArchiveBuilder(target)
    old.add("old", "<p>old</p>")
    old.write()
    os.chown(target, nobody.pw_uid, nobody.pw_gid)
    os.chmod(target, 0o600)
    builder = sorvane.ArchiveBuilder(target)
    builder.add("new", "<p>new</p>")
    builder.write()
    st = os.stat(target)
    assert (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (nobody.pw_uid, nobody.pw_gid, 0o600)
    assert keys_of(target) == ["new"]


def test_written_builder_refuses_more_work(tmp_path):
    builder = sorvane.ArchiveBuilder(tmp_path / "a.sorvane", on_error="skip")
    builder.add("big", OVER_CAPACITY)
    builder.write()
    for call in (lambda: builder.add("k", "<p>"), lambda: builder.add_document("k", sorvane.parse("")),
                 lambda: builder.write(), lambda: builder.write(tmp_path / "b.sorvane")):
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value) == "archive already written"
    assert builder.skipped == ["big"]
    assert builder.__enter__() is builder


def test_context_manager(tmp_path):
    path = tmp_path / "a.sorvane"
    with sorvane.ArchiveBuilder(path) as builder:
        builder.add("k", "<p>x</p>")
        assert not path.exists()
    assert keys_of(path) == ["k"]
    with pytest.raises(RuntimeError):
        builder.add("j", "<p>")

    other = tmp_path / "b.sorvane"
    builder = sorvane.ArchiveBuilder(other)
    with pytest.raises(KeyError):
        with builder:
            builder.add("k", "<p>x</p>")
            raise KeyError("stop")
    assert not other.exists()
    builder.add("j", "<p>")            # still building, documents kept
    assert builder.__exit__(None, None, None) is False
    assert keys_of(other) == ["k", "j"]
    assert builder.__exit__(ValueError, ValueError(), None) is False

    with pytest.raises(ValueError) as info:
        with sorvane.ArchiveBuilder():
            pass
    assert str(info.value) == "ArchiveBuilder used as a context manager needs a path: ArchiveBuilder('out.sorvane')"
    with pytest.raises(TypeError) as info:
        sorvane.ArchiveBuilder(other).__exit__()
    assert str(info.value) == "ArchiveBuilder.__exit__() missing 3 required positional arguments: 'exc_type', " \
                              "'exc', and 'tb'"


def test_exit_of_a_written_builder_raises(tmp_path):
    builder = sorvane.ArchiveBuilder(tmp_path / "a.sorvane")
    with pytest.raises(RuntimeError) as info:
        with builder:
            builder.write()
    assert str(info.value) == "archive already written"


def test_add_document_copies_the_document(tmp_path):
    path = tmp_path / "a.sorvane"
    doc = sorvane.parse("<div id=a><p>x</p></div>")
    builder = sorvane.ArchiveBuilder(path)
    builder.add_document("k", doc)
    builder.write()
    assert doc.select_first("p").text == "x" and doc.key is None
    stored = sorvane.open(path)["k"]
    assert stored.to_html() == doc.to_html()
    other = sorvane.ArchiveBuilder()
    with pytest.raises(TypeError) as info:
        other.add_document("k", stored)
    assert str(info.value) == ("document is archive-backed (its text lives in shared bundle storage); use "
                               "add(key, doc.to_html()) to copy it into a new archive")
    with pytest.raises(TypeError) as info:
        other.add_document("k", "<p>")
    assert str(info.value) == "'str' object is not an instance of 'Document'"
    assert info.value.__notes__ == ["while processing 'doc'"]
    other.add("k", stored.to_html())


def test_add_converts_before_it_acts():
    builder = sorvane.ArchiveBuilder()
    for call, note in ((lambda: builder.add(5, "<p>"), "key"), (lambda: builder.add("k", None), "html"),
                       (lambda: builder.add("k", "<p>", meta=5), "meta")):
        with pytest.raises(TypeError) as info:
            call()
        assert info.value.__notes__ == [f"while processing '{note}'"]
    with pytest.raises(UnicodeEncodeError):
        builder.add("\ud800", "<p>")


def test_borrow_flag(tmp_path):
    path = tmp_path / "a.sorvane"
    builder = sorvane.ArchiveBuilder(path, meta_schema={"n": int})
    seen = []

    class Reentrant:
        def __index__(self):
            for name, call in (("add", lambda: builder.add("x", "<p>")),
                               ("add_document", lambda: builder.add_document("x", sorvane.parse(""))),
                               ("write", lambda: builder.write()),
                               ("exit", lambda: builder.__exit__(None, None, None)),
                               ("skipped", lambda: builder.skipped)):
                try:
                    call()
                except RuntimeError as e:
                    seen.append((name, str(e)))
            try:
                builder.__enter__()
            except BaseException as e:  # the internal-error exception
                seen.append(("enter", internal_error_type(e), str(e).startswith("Already mutably borrowed")))
            return 1

    builder.add("k", "<p>", meta={"n": Reentrant()})
    assert seen == [("add", "Already borrowed"), ("add_document", "Already borrowed"),
                    ("write", "Already borrowed"), ("exit", "Already borrowed"),
                    ("skipped", "Already mutably borrowed"), ("enter", True, True)]
    # Released on every path, failures included.
    with pytest.raises(TypeError):
        builder.add(5, "<p>")
    with pytest.raises(TypeError):
        builder.add("j", "<p>", meta={"n": Reentrant})
    assert builder.skipped == []
    builder.write()
    assert keys_of(path) == ["k"]


def test_signatures():
    assert str(inspect.signature(sorvane.ArchiveBuilder)) == "(path=None, *, on_error='raise', meta_schema=None)"
    builder = sorvane.ArchiveBuilder()
    assert str(inspect.signature(builder.add)) == "(key, html, *, meta=None)"
    assert str(inspect.signature(builder.add_document)) == "(key, doc, *, meta=None)"
    assert str(inspect.signature(builder.write)) == "(path=None)"
    assert str(inspect.signature(builder.__exit__)) == "(exc_type, exc, tb)"
