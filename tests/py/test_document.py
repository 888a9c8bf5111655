import pytest

import sorvane


def test_empty_document():
    doc = sorvane.parse("")
    assert doc.text == ""
    assert doc.key is None
    assert doc.meta is None
    assert doc.root.tag == "sys_root"
    assert repr(doc) == "<sorvane.Document>"


def test_capacity_error_is_a_value_error():
    with pytest.raises(ValueError) as info:
        sorvane.parse("<div>" * 8193)
    assert str(info.value) == (
        "document exceeds sorvane per-document capacity: element nesting exceeds 8192")


def test_text_leaves_out_script(page):
    assert page.text == "Hello Wx23"


def test_documents_compare_by_identity():
    a, b = sorvane.parse("<p>"), sorvane.parse("<p>")
    assert a != b and a == a


def test_to_html_whole_document_and_subtree(make_doc):
    doc = make_doc("<div id=a><p>x &amp; y</p><br></div>")
    assert doc.to_html() == '<div id="a"><p>x &amp; y</p><br /></div>'
    p = doc.root.children[0].children[0]
    assert p.to_html() == "<p>x &amp; y</p>"
    assert doc.root.to_html() == doc.to_html()
    assert make_doc("").to_html() == ""


def test_to_html_pretty_flag_is_strict(make_doc):
    doc = make_doc("<p>x</p>")
    assert doc.to_html(pretty=False) == doc.to_html()
    assert doc.to_html(pretty=True) != doc.to_html()
    for bad in (None, 1, "yes"):
        with pytest.raises(TypeError) as info:
            doc.to_html(pretty=bad)
        assert info.value.__notes__ == ["while processing 'pretty'"]


def test_escaping_seen_from_python():
    doc = sorvane.parse(
        "<p class='q\"r' title='a&lt;b&gt;c&amp;d&quot;e&#39;f'>x &lt;y&gt; &amp; \"z\" 'w'</p>"
        "<script>if (a < b && c > d) {}</script>"
    )
    p = doc.select_first("p")
    assert p.get("title") == "a<b>c&d\"e'f"
    assert p.classes == ['q"r']
    assert p.text == "x <y> & \"z\" 'w'"
    # Text escapes &, < and >; attribute values also the double quote; the
    # apostrophe stays as it is in both.
    assert p.to_html() == (
        "<p class=\"q&quot;r\" title=\"a&lt;b&gt;c&amp;d&quot;e'f\">x &lt;y&gt; &amp; \"z\" 'w'</p>"
    )
    assert doc.select_html("script") == ["<script>if (a < b && c > d) {}</script>"]


def test_pretty_output():
    doc = sorvane.parse("<div><p>a &amp; b</p><ul><li>x<li>y</ul></div>")
    assert doc.to_html(pretty=True) == (
        "\n<div>\n\t<p>\na &amp; b\n\t</p>\n\t<ul>\n\t\t<li>\nx\n\t\t</li>\n\t\t<li>\ny\n\t\t</li>\n\t</ul>\n</div>"
    )
    ul = doc.select_first("ul")
    assert ul.to_html(pretty=True) == "\n<ul>\n\t<li>\nx\n\t</li>\n\t<li>\ny\n\t</li>\n</ul>"
    assert doc.select_html("ul", pretty=True) == [ul.to_html(pretty=True)]
    with_doctype = sorvane.parse("<!DOCTYPE html><html><body>x</body></html>")
    assert with_doctype.to_html(pretty=True) == "<!DOCTYPE html>\n<html>\n\t<body>\nx\n\t</body>\n</html>"
