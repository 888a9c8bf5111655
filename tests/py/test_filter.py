import itertools

import pytest

import sorvane
from archive_helpers import internal_error_type

ZSTD_MAGIC = b"\x28\xb5\x2f\xfd"

PAGES = {
    "d0": "<div class=a><p>x</p></div>",
    "d1": "<div><span>y</span></div>",
    "d2": "<p id=only>z</p>",
    "d3": "<section><div class=a></div><p class=b>w</p></section>",
    "d4": "<ul><li>q</li></ul>",
}


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    path = tmp_path_factory.mktemp("filter") / "pages.sorvane"
    builder = sorvane.ArchiveBuilder(path)
    for key, html in PAGES.items():
        builder.add(key, html)
    builder.write()
    return sorvane.open(path)


def expected(archive, include_css=(), include_keys=(), exclude_css=(), exclude_keys=()):
    """The filter's decision taken document by document in Python."""

    def side(doc, css, keys):
        return all(doc.select_first(c) is not None for c in css) and (not keys or doc.key in keys)

    kept = []
    for doc in archive:
        include = not (include_css or include_keys) or side(doc, include_css, include_keys)
        exclude = bool(exclude_css or exclude_keys) and side(doc, exclude_css, exclude_keys)
        if include and not exclude:
            kept.append(doc.key)
    return kept


CSS_CHOICES = [(), ("div",), ("p",), ("div", "p"), ("div, p",), ("div.a",), ("p:not(.b)",), ("[text*='w']",)]
KEY_CHOICES = [(), ("d0",), ("d1", "d3", "missing"), ("d3", "d3")]


@pytest.mark.parametrize("include_css, exclude_css", list(itertools.product(CSS_CHOICES, CSS_CHOICES[:5])))
@pytest.mark.parametrize("include_keys, exclude_keys", [((), ()), (("d0", "d3"), ()), ((), ("d3",)),
                                                         (("d1", "d3", "missing"), ("d3", "d3"))])
def test_matching_agrees_with_python(archive, include_css, exclude_css, include_keys, exclude_keys):
    f = sorvane.Filter(include_css=list(include_css), include_keys=list(include_keys),
                       exclude_css=list(exclude_css), exclude_keys=list(exclude_keys))
    assert archive.matching(f) == expected(archive, include_css, include_keys, exclude_css, exclude_keys)


@pytest.mark.parametrize("include_keys, exclude_keys", list(itertools.product(KEY_CHOICES, KEY_CHOICES)))
def test_key_rules(archive, include_keys, exclude_keys):
    f = sorvane.Filter(include_keys=list(include_keys), exclude_keys=list(exclude_keys))
    assert archive.matching(f) == expected(archive, (), include_keys, (), exclude_keys)


def test_examples(archive):
    assert archive.matching(sorvane.Filter()) == list(PAGES)
    assert archive.matching(sorvane.Filter(include_keys=["d4", "d0", "nope"])) == ["d0", "d4"]
    assert archive.matching(sorvane.Filter(include_keys=["d0"], exclude_keys=["d0"])) == []
    assert archive.matching(sorvane.Filter(include_css=["div", "p"])) == ["d0", "d3"]
    assert archive.matching(sorvane.Filter(include_css="div, p")) == ["d0", "d1", "d2", "d3"]
    # Excluded only when every exclude group matches and the key is in the set.
    f = sorvane.Filter(exclude_css="div", exclude_keys=["d0", "d2"])
    assert archive.matching(f) == ["d1", "d2", "d3", "d4"]
    assert archive.matching(sorvane.Filter(include_css=sorvane.Selector("li").source)) == ["d4"]


def test_empty_archive(tmp_path):
    path = tmp_path / "empty.sorvane"
    sorvane.ArchiveBuilder(path).write()
    archive = sorvane.open(path)
    for f in (sorvane.Filter(), sorvane.Filter(include_css="p"), sorvane.Filter(exclude_keys=["a"])):
        assert archive.matching(f) == []


@pytest.mark.parametrize("kwargs, shown", [
    ({}, "Filter()"),
    ({"include_css": "div.a", "exclude_keys": ["a", "b"]}, 'Filter(include_css=["div.a"], exclude_keys=<2 keys>)'),
    ({"include_css": []}, "Filter()"),
    ({"include_keys": ["k", "k"]}, "Filter(include_keys=<2 keys>)"),
    ({"include_css": ("a", 'p[title="x"]'), "include_keys": ["k"], "exclude_css": "b"},
     'Filter(include_css=["a", "p[title=\\"x\\"]"], include_keys=<1 keys>, exclude_css=["b"])'),
    ({"include_css": None, "exclude_css": ["i"]}, 'Filter(exclude_css=["i"])'),
])
def test_repr(kwargs, shown):
    assert repr(sorvane.Filter(**kwargs)) == shown


def test_compile_errors():
    with pytest.raises(ValueError) as info:
        sorvane.Filter(include_css="div[")
    assert str(info.value).startswith("invalid CSS selector: Failed to parse css selector 'div[' : ")
    with pytest.raises(ValueError) as info:
        sorvane.Filter(include_css=["p", "a >"], exclude_css="div[")
    assert str(info.value).startswith("invalid CSS selector: Failed to parse css selector 'a >' : ")
    with pytest.raises(ValueError) as info:
        sorvane.Filter(include_css=["p"], exclude_css=["", "div["])
    assert str(info.value).startswith("invalid CSS selector: Failed to parse css selector '' : ")


def test_argument_errors():
    with pytest.raises(TypeError) as info:
        sorvane.Filter(include_css=5)
    assert str(info.value).startswith("failed to extract enum OneOrMany ('One | Many')")
    assert info.value.__notes__ == ["while processing 'include_css'"]
    with pytest.raises(TypeError) as info:
        sorvane.Filter(include_keys="abc")
    assert info.value.__notes__ == ["while processing 'include_keys'"]
    with pytest.raises(TypeError) as info:
        sorvane.Filter(exclude_keys={"a"})
    assert str(info.value) == "'set' object is not an instance of 'Sequence'"
    assert info.value.__notes__ == ["while processing 'exclude_keys'"]
    with pytest.raises(TypeError) as info:
        sorvane.Filter(exclude_keys=["a", 1])
    assert str(info.value) == "'int' object is not an instance of 'str'"
    with pytest.raises(TypeError) as info:
        sorvane.Filter(include_css=5, include_keys="x")   # converted in order: the first failure wins
    assert info.value.__notes__ == ["while processing 'include_css'"]
    with pytest.raises(TypeError) as info:
        sorvane.Filter(["p"])
    assert str(info.value) == "Filter.__new__() takes 0 positional arguments but 1 was given"
    assert sorvane.Filter(include_keys=("a", "b")) is not None


def test_matching_argument_errors(archive):
    with pytest.raises(TypeError) as info:
        archive.matching(5)
    text = str(info.value)
    assert text.startswith("failed to extract enum MatchArg ('Filter | Selector')\n- variant Filter (Filter): ")
    assert "\n- variant Selector (Selector): TypeError: failed to extract field MatchArg::Selector.0, caused by " \
           "TypeError: failed to extract enum CssArg ('Compiled | Css')" in text
    assert info.value.__notes__ == ["while processing 'selector'"]
    with pytest.raises(ValueError) as info:
        archive.matching("div[")
    assert str(info.value).startswith("invalid CSS selector: ")


def damaged_archive(tmp_path, damage):
    """An archive of three pages whose bytes `damage` changes."""
    path = tmp_path / "damaged.sorvane"
    builder = sorvane.ArchiveBuilder(path)
    builder.add("a", "<p>alpha</p>")
    builder.add("b", "<div><p>beta</p></div>")
    builder.add("c", "<p>gamma</p>")
    builder.write()
    data = bytearray(path.read_bytes())
    damage(data)
    path.write_bytes(bytes(data))
    return sorvane.open(path)


def test_corrupt_frame_is_reported_by_both_sides(tmp_path):
    def break_first_frame(data):
        data[data.index(ZSTD_MAGIC)] ^= 0xFF

    archive = damaged_archive(tmp_path, break_first_frame)
    doc = archive["a"]
    with pytest.raises(BaseException) as info:
        doc.text
    assert internal_error_type(info.value) and str(info.value).startswith("corrupt string frame")
    # The document stays usable, and a later read fails the same way.
    assert doc.select_count("p") == 1 and doc.select_first("p").index == 1
    with pytest.raises(BaseException) as info:
        doc.to_html()
    assert str(info.value).startswith("corrupt string frame")
    # Key rules never open a body; selectors that read no text decode nothing.
    assert archive.matching(sorvane.Filter(exclude_keys=["b"])) == ["a", "c"]
    assert archive.matching(sorvane.Filter(include_css="p")) == ["a", "b", "c"]
    # The include side fails for every page, yet the exclude side still reads the text.
    f = sorvane.Filter(include_css="table", exclude_css="p[text*='a']")
    with pytest.raises(BaseException) as info:
        archive.matching(f)
    assert internal_error_type(info.value) and str(info.value).startswith("corrupt string frame")


def test_damaged_record_only_stops_scans_that_open_it(tmp_path):
    def first_damage_that_breaks_record_a(data):
        original = bytes(data)
        for position in range(16, len(original)):
            data[position] = original[position] ^ 0xFF
            (tmp_path / "probe.sorvane").write_bytes(bytes(data))
            try:
                probe = sorvane.open(tmp_path / "probe.sorvane")
                probe[1], probe[2]
                probe.keys()
            except BaseException:
                data[position] = original[position]
                continue
            try:
                probe[0]
            except OSError as e:
                if str(e).startswith("Failed to validate archive: "):
                    return
            data[position] = original[position]
        pytest.fail("no single byte breaks the first record alone")

    archive = damaged_archive(tmp_path, first_damage_that_breaks_record_a)
    with pytest.raises(OSError):
        archive["a"]
    assert archive.matching(sorvane.Filter(include_keys=["a", "c"])) == ["a", "c"]
    assert archive.matching(sorvane.Filter(exclude_keys=["b"])) == ["a", "c"]
    with pytest.raises(BaseException) as info:
        archive.matching(sorvane.Filter(include_css="p"))
    assert internal_error_type(info.value) and str(info.value).startswith("corrupt document blob: ")
