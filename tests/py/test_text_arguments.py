"""Text arguments are read without leaving a UTF-8 copy on the caller's str.

CPython caches the UTF-8 form of a non-ASCII str once C code asks for it, and
keeps it as long as the str lives; sys.getsizeof counts that copy. Every text
argument must leave the size of the str it was given as it was.
"""
import sys

import pytest

import sorvane

# One sample per internal width of a str: 1, 2 and 4 bytes per character.
WIDE_CHARS = ["\u00e9", "\u20ac", "\U0001f600"]


def fresh(text):
    """A new str equal to `text`, never handed to C code before."""
    return "".join(list(text))


def page_with(word):
    return fresh(
        f"<div class='{word} x' data-{word}='v-{word}' title='t-{word}'>"
        f"<p id='{word}'>{word * 3}</p><p>b</p></div>"
    )


def assert_no_utf8_copy(text, use):
    """Runs use(text) and checks both that text kept its size and the result."""
    before = sys.getsizeof(text)
    result = use(text)
    assert sys.getsizeof(text) == before
    return result


@pytest.mark.parametrize("char", WIDE_CHARS)
def test_parse_leaves_a_page_as_it_was(char):
    html = fresh(f"<p>{char * 100_000}</p>")
    doc = assert_no_utf8_copy(html, sorvane.parse)
    assert doc.text == char * 100_000
    # A second parse of the same str reads it the same way.
    assert assert_no_utf8_copy(html, sorvane.parse).to_html() == html


@pytest.mark.parametrize("char", WIDE_CHARS)
def test_selector_and_name_texts_leave_their_str_as_it_was(char):
    word = char * 4
    doc = sorvane.parse(page_with(word))
    div = doc.select_first("div")
    by_id = f"p[id='{word}']"
    by_class = f"div[class~='{word}']"
    name = f"data-{word}"
    # (the text argument, a call that takes it, the expected result)
    cases = [
        (by_class, lambda css: [e.tag for e in doc.select(css)], ["div"]),
        (by_id, lambda css: doc.select_first(css).id, word),
        (by_id, lambda css: doc.select_text(css), [word * 3]),
        (f"[title='t-{word}']", lambda css: doc.select_count(css), 1),
        (by_id, lambda css: doc.select_html(css), [f'<p id="{word}">{word * 3}</p>']),
        (by_id, lambda css: div.select_count(css), 1),
        (by_class, lambda css: div.matches(css), True),
        (by_class, lambda css: sorvane.Selector(css).source, by_class),
        (name, lambda n: doc.select_attr("div", n), ["v-" + word]),
        (name, lambda n: doc.select_count("div", n), 1),
        (name, lambda n: doc.root.select_attr("div", n), ["v-" + word]),
        (name, lambda n: div.get(n), "v-" + word),
        (name, lambda n: div[n], "v-" + word),
    ]
    for text, use, expected in cases:
        assert assert_no_utf8_copy(fresh(text), use) == expected


def test_a_selector_object_and_its_text_give_the_same_matches():
    word = fresh("\u00e9t\u00e9")
    doc = sorvane.parse(page_with(word))
    css = fresh(f"div[class~='{word}'] > p")
    compiled = sorvane.Selector(css)
    assert [e.index for e in doc.select(css)] == [e.index for e in doc.select(compiled)]


def test_str_subclass_is_read_without_a_copy_too():
    class Markup(str):
        pass

    html = Markup(fresh("<p>\u00e9\u00e9</p>" * 1000))
    doc = assert_no_utf8_copy(html, sorvane.parse)
    assert doc.text == "\u00e9\u00e9" * 1000


def test_ascii_text_reads_the_same():
    html = fresh("<p class=a>x</p>" * 10)
    doc = assert_no_utf8_copy(html, sorvane.parse)
    assert doc.select_count(fresh("p.a")) == 10
    assert doc.to_html() == '<p class="a">x</p>' * 10


@pytest.mark.parametrize(
    "call, note",
    [
        (lambda t: sorvane.parse(t), "html"),
        (lambda t: sorvane.Selector(t), "css"),
        (lambda t: sorvane.parse("<p>").select_attr("p", t), "name"),
    ],
)
def test_a_str_without_utf8_form_raises_unicode_encode_error(call, note):
    with pytest.raises(UnicodeEncodeError) as info:
        call("a\ud800b")
    assert info.value.__notes__ == [f"while processing '{note}'"]


STEP = 1 << 20


# Past 1,048,576 code points a str is transcoded in steps; a wide
# character on either side of a step boundary, or in a later step, must come
# through as it was.
@pytest.mark.parametrize("char", WIDE_CHARS)
def test_a_page_longer_than_one_transcoding_step_reads_the_same(char):
    step = STEP
    body = ["a"] * (2 * step + 100)
    # the page starts with "<p>", so these land around both step boundaries
    for at in (step - 4, step - 3, step - 2, 2 * step - 3, 2 * step + 50):
        body[at] = char
    text = "".join(body)
    html = fresh(f"<p>{text}</p><b>{char}</b>")
    doc = assert_no_utf8_copy(html, sorvane.parse)
    assert doc.select_text("p") == [text]
    assert doc.select_text("b") == [char]
    assert doc.to_html() == html


@pytest.mark.parametrize("length", [1, 40, STEP + 10, 3 * STEP])
def test_a_lone_surrogate_gives_the_message_of_str_encode(length):
    html = fresh("\u00e9" * length + "\udc80" + "x")
    with pytest.raises(UnicodeEncodeError) as info:
        sorvane.parse(html)
    with pytest.raises(UnicodeEncodeError) as expected:
        html.encode("utf-8")
    assert str(info.value) == str(expected.value)


# The transcoding scratch is lent to one text at a time: two non-ASCII texts
# of one call, and a short text after a long one, each read as they were.
def test_texts_transcoded_together_or_in_turn_read_as_they_were(tmp_path):
    key = fresh("cl\u00e9-\u20ac" * 1000)
    html = fresh("<p>\u00e9t\u00e9</p>" * 3000)
    path = tmp_path / "a.sorvane"
    with sorvane.ArchiveBuilder(path) as builder:
        builder.add(key, html)
    archive = sorvane.open(path)
    assert archive.keys() == [key]
    assert archive[key].to_html() == html
    for text in ["\u00e9" * 50_000, "\u20ac", "\u00e9" * 3 + "x", "\U0001f600" * 7]:
        page = fresh(f"<b>{text}</b>")
        assert sorvane.parse(page).to_html() == page
