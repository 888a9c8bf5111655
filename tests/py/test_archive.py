import inspect
import os
import pathlib
import threading

import pytest

import sorvane
from archive_helpers import PAGES, ROWS, SCHEMA, internal_error_type, write_archive


@pytest.fixture
def archive(tmp_path):
    return sorvane.open(write_archive(tmp_path / "pages.sorvane", rows=ROWS, schema=SCHEMA))


def test_length_keys_and_membership(archive):
    assert len(archive) == 3
    assert archive.keys() == ["home", "shop", "blog"]
    assert "shop" in archive and "missing" not in archive
    assert archive.get("missing") is None
    assert archive.get("blog").key == "blog"


# The archive keeps a key's grapheme count in 16 bits, so long keys share
# counts with short ones (65,537 graphemes are stored as 1): lookup must count
# the probe the same way to land among them. Short keys around them make the
# search take several steps.
LONG_KEYS = [
    "x" * 65_536,            # stored as 0, beside the empty key
    "x" * 65_537,            # stored as 1; "x" is its prefix
    "y" * 65_538,            # stored as 2
    "e\u0301" * 65_536,     # 65,536 graphemes of 2 characters each: stored as 0
    "\u00e9" * 70_000,      # stored as 4,464
]
SHORT_KEYS = ["", "a", "x", "z", "xx", "zz", "\u00e9" * 4_464, *(f"k{i}" for i in range(40))]
ABSENT_KEYS = ["x" * 65_535, "x" * 65_538, "x" * 131_073, "x" * 131_072, "y" * 2, "e\u0301" * 65_535,
               "\u00e9" * 70_001]


@pytest.mark.parametrize("appended", [False, True], ids=["built", "appended"])
def test_keys_of_65536_graphemes_or_more_are_found(tmp_path, appended):
    keys = SHORT_KEYS[:20] + LONG_KEYS[:2] + SHORT_KEYS[20:] + LONG_KEYS[2:]
    path = tmp_path / "long.sorvane"
    first = keys[:25] if appended else keys
    write_archive(path, {k: f"<p>{i}</p>" for i, k in enumerate(first)})
    if appended:
        with sorvane.append(path) as builder:
            for i, k in enumerate(keys[25:], 25):
                builder.add(k, f"<p>{i}</p>")
    archive = sorvane.open(path)
    assert archive.keys() == keys
    for i, k in enumerate(keys):
        assert k in archive, i
        assert archive.get(k).text == str(i)
        assert archive[k].key == k
    for k in ABSENT_KEYS:
        assert k not in archive
        assert archive.get(k) is None
        with pytest.raises(KeyError):
            archive[k]


@pytest.mark.parametrize("index, key", [(0, "home"), (2, "blog"), (-1, "blog"), (-3, "home"), (True, "shop"),
                                        ("shop", "shop")])
def test_indexing_by_position_and_key(archive, index, key):
    assert archive[index].key == key


@pytest.mark.parametrize("index", [3, -4, 2**40])
def test_position_out_of_range(archive, index):
    with pytest.raises(IndexError) as info:
        archive[index]
    assert str(info.value) == f"document index {index} out of range for archive of 3"


def test_missing_key(archive):
    with pytest.raises(KeyError) as info:
        archive["missing"]
    assert info.value.args == ("missing",)


def test_index_of_the_wrong_type_reports_the_union(archive):
    with pytest.raises(TypeError) as info:
        archive[1.5]
    text = str(info.value)
    assert text.startswith("failed to extract enum DocIndex ('Pos | Key')\n- variant Pos (Pos): TypeError: "
                           "failed to extract field DocIndex::Pos.0, caused by TypeError: ")
    assert text.endswith("\n- variant Key (Key): TypeError: failed to extract field DocIndex::Key.0, caused by "
                         "TypeError: 'float' object is not an instance of 'str'")
    assert info.value.__notes__ == ["while processing 'index'"]


def test_keys_must_be_str(archive):
    for call in (lambda: archive.get(5), lambda: 5 in archive):
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == "'int' object is not an instance of 'str'"
        assert info.value.__notes__ == ["while processing 'key'"]

    class Key(str):
        pass

    assert archive[Key("home")].key == "home" and Key("home") in archive


def test_iteration_in_archive_order(archive):
    assert [d.key for d in archive] == ["home", "shop", "blog"]
    it = iter(archive)
    assert iter(it) is it
    assert type(it).__name__ == "ArchiveIter"
    assert next(it).key == "home"
    other = iter(archive)
    assert next(other).key == "home"
    assert [d.key for d in it] == ["shop", "blog"]
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(StopIteration):
        next(it)


def test_iterator_and_documents_outlive_their_archive(tmp_path):
    archive = sorvane.open(write_archive(tmp_path / "a.sorvane"))
    it = iter(archive)
    doc = archive["home"]
    p = doc.select_first("p")
    del archive
    assert [d.key for d in it] == ["home", "shop", "blog"]
    assert doc.text == "HomeHello worldx" and p.text == "Hello world"


def test_documents_are_new_objects(archive):
    a, b = archive["home"], archive["home"]
    assert a is not b and a != b


def test_meta_schema_and_rows(archive):
    assert archive.meta_schema == {"lang": str, "year": int, "score": float, "draft": bool}
    assert list(archive.meta_schema) == ["lang", "year", "score", "draft"]
    assert archive.meta_schema is not archive.meta_schema
    assert archive["home"].meta == {"lang": "en", "year": 2021, "score": 0.5, "draft": False}
    assert archive["shop"].meta == {"lang": None, "year": -7, "score": None, "draft": None}
    assert archive["blog"].meta == {"lang": None, "year": None, "score": None, "draft": None}


def test_without_metadata(tmp_path):
    archive = sorvane.open(write_archive(tmp_path / "a.sorvane"))
    assert archive.meta_schema is None
    assert archive["home"].meta is None


def test_empty_archive(tmp_path):
    path = tmp_path / "empty.sorvane"
    sorvane.ArchiveBuilder(path).write()
    archive = sorvane.open(path)
    assert len(archive) == 0 and archive.keys() == [] and list(archive) == []
    with pytest.raises(IndexError) as info:
        archive[0]
    assert str(info.value) == "document index 0 out of range for archive of 0"
    assert "x" not in archive and archive.get("x") is None


def test_reprs(tmp_path):
    path = write_archive(tmp_path / 'we"ird\\name.sorvane')
    archive = sorvane.Archive(str(path))
    assert repr(archive) == '<sorvane.Archive path="' + str(path).replace("\\", "\\\\").replace('"', '\\"') \
        + '" documents=3>'
    assert archive.path == str(path)
    assert repr(archive["home"]) == '<sorvane.Document key="home">'
    assert repr(archive["home"].select_first("div")) == "<sorvane.Element div#top.a.b>"


def test_key_repr_uses_the_quoted_form(tmp_path):
    path = write_archive(tmp_path / "k.sorvane", pages={'a"b\te\u0301': "<p>"})
    assert repr(sorvane.open(path)[0]) == '<sorvane.Document key="a\\"b\\te\\u{301}">'


def test_open_equals_the_constructor(tmp_path):
    path = write_archive(tmp_path / "a.sorvane")
    for opened in (sorvane.open(path), sorvane.Archive(path), sorvane.open(str(path))):
        assert type(opened) is sorvane.Archive and opened.keys() == ["home", "shop", "blog"]
    assert sorvane.open(path).path == str(path)
    assert sorvane.open(pathlib.Path(path)).path == str(path)


class FsPath:
    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        return self.value


@pytest.mark.parametrize("opener", [sorvane.open, sorvane.Archive])
def test_path_conversion_errors(tmp_path, opener):
    path = write_archive(tmp_path / "a.sorvane")
    assert opener(FsPath(str(path))).path == str(path)
    for bad in (bytes(path), FsPath(bytes(path))):
        with pytest.raises(TypeError) as info:
            opener(bad)
        assert str(info.value) == "'bytes' object is not an instance of 'str'"
        assert info.value.__notes__ == ["while processing 'path'"]
    with pytest.raises(TypeError) as info:
        opener(5)
    assert info.value.__notes__ == ["while processing 'path'"]
    for bad in (str(path) + "\0.txt", FsPath("\0")):
        with pytest.raises(ValueError) as info:
            opener(bad)
        assert str(info.value) == "embedded null character in path"
        assert info.value.__notes__ == ["while processing 'path'"]


def test_files_that_cannot_be_opened(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    not_archive = tmp_path / "page.html"
    not_archive.write_text("<p>" * 100)
    cases = [(tmp_path / "missing.sorvane", "Failed to read archive: "),
             (tmp_path, "Failed to read archive: "),
             (fifo, "Failed to read archive: ")]
    for path, prefix in cases:
        with pytest.raises(OSError) as info:
            sorvane.open(path)
        assert type(info.value) is OSError and info.value.errno is None
        assert str(info.value).startswith(prefix)
    with pytest.raises(OSError) as info:
        sorvane.open(not_archive)
    assert str(info.value).startswith(("Invalid .sorvane header: ", "Failed to validate archive: "))


def test_non_unicode_path_is_kept_exactly(tmp_path):
    if os.name != "posix":
        pytest.skip("undecodable file names are a POSIX matter")
    name = os.fsdecode(b"caf\xe9.sorvane")
    path = write_archive(os.path.join(str(tmp_path), name))
    assert os.path.exists(os.fsencode(path))
    archive = sorvane.open(path)
    assert archive.path.endswith("caf\ufffd.sorvane")
    assert len(archive) == 3


def test_archived_documents_are_read_only_and_without_constructor(archive):
    for cls in (sorvane.ArchiveIter, sorvane.Document):
        with pytest.raises(TypeError):
            cls()
    for cls in (sorvane.Archive, sorvane.ArchiveIter, sorvane.ArchiveBuilder, sorvane.Filter):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    with pytest.raises(AttributeError):
        archive.path = "x"
    with pytest.raises(AttributeError):
        archive.extra = 1


def test_signatures(archive):
    assert str(inspect.signature(sorvane.Archive)) == "(path)"
    assert str(inspect.signature(sorvane.open)) == "(path)"
    assert str(inspect.signature(archive.get)) == "(key)"
    assert str(inspect.signature(archive.keys)) == "()"
    assert str(inspect.signature(archive.matching)) == "(selector)"


def test_binding_messages(archive):
    with pytest.raises(TypeError) as info:
        archive.get()
    assert str(info.value) == "Archive.get() missing 1 required positional argument: 'key'"
    with pytest.raises(TypeError) as info:
        archive.get("a", "b")
    assert str(info.value) == "Archive.get() takes 1 positional arguments but 2 were given"
    with pytest.raises(TypeError) as info:
        sorvane.open("a", "b")
    assert str(info.value) == "open() takes 1 positional arguments but 2 were given"
    with pytest.raises(TypeError):
        archive.keys(1)


def test_archive_is_shared_between_threads(archive):
    texts = []

    def read():
        texts.append([d.text for d in archive])

    threads = [threading.Thread(target=read) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert texts == [texts[0]] * 4


def test_invalid_utf8_leaving_the_archive_is_reported(tmp_path):
    # Attribute values lie in the document record as plain bytes: damage one.
    path = write_archive(tmp_path / "a.sorvane", pages={"k": "<p title=zzzzzz>x</p>"})
    data = path.read_bytes()
    assert data.count(b"zzzzzz") == 1
    path.write_bytes(data.replace(b"zzzzzz", b"\xff\xfe\xff\xfe\xff\xfe"))
    doc = sorvane.open(path)["k"]
    p = doc.select_first("p")
    for read in (lambda: p.get("title"), lambda: p.attrs, lambda: doc.to_html(), lambda: p["title"],
                 lambda: doc.select_attr("p", "title"), lambda: doc.select_html("p")):
        with pytest.raises(BaseException) as info:
            read()
        assert internal_error_type(info.value)
        assert "corrupt data in archive" in str(info.value)
    # The document stays usable for what is not damaged.
    assert p.text == "x" and doc.select_count("p", "title") == 1


def test_invalid_utf8_text_is_never_shown_replaced(tmp_path):
    # Short texts are stored as raw zstd blocks: a changed byte there still
    # decompresses, into bytes that are not valid UTF-8.
    path = write_archive(tmp_path / "a.sorvane", pages={"k": "<p>plain ascii text</p>"})
    original = path.read_bytes()
    frame = original.index(b"\x28\xb5\x2f\xfd")
    outcomes = set()
    for position in range(frame + 4, min(frame + 40, len(original))):
        data = bytearray(original)
        data[position] ^= 0x80
        path.write_bytes(bytes(data))
        try:
            doc = sorvane.open(path)["k"]
        except OSError:
            continue  # past the frame: the block's tables
        for read in (lambda: doc.text, lambda: doc.select_text("p"), lambda: doc.to_html(),
                     lambda: doc.select_first("p").own_text):
            try:
                value = read()
            except BaseException as e:
                assert internal_error_type(e), e
                assert str(e).startswith(("corrupt string frame", "corrupt data in archive"))
                outcomes.add(str(e).split(":")[0])
            else:
                assert "\ufffd" not in str(value)
    assert "corrupt data in archive" in outcomes
