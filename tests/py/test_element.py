import pytest

import sorvane


def find(doc, tag, nth=0):
    found = []

    def walk(e):
        for c in e.children:
            if c.tag == tag:
                found.append(c)
            walk(c)

    walk(doc.root)
    return found[nth]


def test_root_handle(page):
    root = page.root
    assert root.tag == "sys_root"
    assert root.parent is None
    assert root.css_path == ""
    assert repr(root) == "<sorvane.Element sys_root>"
    assert root.id is None and root.classes == [] and root.attrs == {}
    assert root.index == 0
    assert root.document is page


def test_doctype_comes_first_among_root_children(page):
    first = page.root.children[0]
    assert first.tag == "DOCTYPE"
    assert first.attrs == {"html": ""}


def test_attributes(page):
    div = find(page, "div")
    assert div.id == "main"
    assert div.classes == ["a", "b"]
    assert div.attrs == {"class": "a b", "id": "main"}
    assert div.get("CLASS") == "a b"
    assert div["id"] == "main"
    assert repr(div) == "<sorvane.Element div#main.a.b>"
    p = find(page, "p")
    assert p.get("title") == "one"
    assert p.attrs == {"title": "two"}


def test_missing_attributes(page):
    p = find(page, "p", 1)
    assert p.get("nope") is None
    with pytest.raises(KeyError) as info:
        p["nope"]
    assert info.value.args == ("nope",)
    with pytest.raises(KeyError):
        p["class"]
    with pytest.raises(TypeError) as info:
        p[0]
    assert info.value.__notes__ == ["while processing 'name'"]


def test_empty_class_means_no_class_names(make_doc):
    p = make_doc("<p class=''>x</p>").root.children[0]
    assert p.classes == []
    assert p.get("class") is None
    assert repr(p) == "<sorvane.Element p>"


def test_text_and_own_text(page, make_doc):
    p = find(page, "p")
    assert p.text == "Hello W"
    assert p.own_text == "Hello "
    assert find(page, "b").own_text == "W"
    assert make_doc("<p><b>x</b><!--c--></p>").root.children[0].own_text is None


def test_navigation(page):
    first_p = find(page, "p")
    second_p = find(page, "p", 1)
    assert first_p.next_sibling.index == second_p.index
    assert second_p.prev_sibling.index == first_p.index
    assert second_p.next_sibling is None
    assert first_p.parent.id == "main"
    assert first_p.css_path == "html > body > div#main.a.b > p"
    body = find(page, "body")
    assert [c.tag for c in body.children] == ["div", "div", "script"]


# The element is the last thing in its page, so whether a selection from it
# also covers what follows its subtree makes no difference here.
BOX = (
    "<p>before</p>"
    "<div id=box class=k><p class=a title='t&quot;1'>1 &amp; <b>x</b></p><p>2 &lt; 3</p>"
    "<a href=\"/a?x=1&amp;y=2\">l</a></div>"
)


@pytest.fixture
def box():
    return sorvane.parse(BOX).select_first("div")


def test_select_first_from_an_element(box):
    first = box.select_first("p")
    assert first.classes == ["a"] and first.text == "1 & x"
    assert box.select_first("p:not(.a)").text == "2 < 3"
    assert box.select_first("table") is None
    assert box.select_first(sorvane.Selector("b")).text == "x"


def test_select_text_from_an_element(box):
    assert box.select_text("p") == ["1 & x", "2 < 3"]
    assert box.select_text("b, a") == ["x", "l"]
    assert box.select_text("li") == []


def test_select_attr_from_an_element(box):
    assert box.select_attr("p", "title") == ['t"1', None]
    assert box.select_attr("p", "title", skip_missing=True) == ['t"1']
    assert box.select_attr("p", "CLASS") == ["a", None]
    assert box.select_attr("a", "href") == ["/a?x=1&y=2"]
    assert box.select_attr("p", "lang") == [None, None]
    assert box.select_attr("p", "lang", skip_missing=True) == []


def test_select_html_from_an_element(box):
    assert box.select_html("p") == [
        '<p class="a" title="t&quot;1">1 &amp; <b>x</b></p>',
        "<p>2 &lt; 3</p>",
    ]
    assert box.select_html("a") == ['<a href="/a?x=1&amp;y=2">l</a>']
    assert box.select_html("p", pretty=True) == [
        '\n<p class="a" title="t&quot;1">\n1 &amp; <b>x</b>\n</p>',
        "\n<p>\n2 &lt; 3\n</p>",
    ]
    assert box.select_html("b", pretty=True) == ["\n<b>x</b>"]
    assert box.select_html("li") == []
