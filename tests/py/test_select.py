import inspect

import pytest

import sorvane

HTML = (
    "<div id=one><p class=a>1</p><p>2</p></div>"
    "<div><p title=t>3</p></div>"
    "<a href=x>l</a><a href=''>e</a><a>n</a><!--c-->"
)


@pytest.fixture
def doc(make_doc):
    return make_doc(HTML)


def test_select_family_from_the_document(doc):
    assert [e.text for e in doc.select("p")] == ["1", "2", "3"]
    assert doc.select_first("p").classes == ["a"]
    assert doc.select_first("table") is None
    assert doc.select_text("div p") == ["1", "2", "3"]
    assert doc.select_attr("p", "class") == ["a", None, None]
    assert doc.select_attr("p", "title", skip_missing=True) == ["t"]
    assert doc.select_count("a") == 3
    assert doc.select_count("a", "href") == 2
    assert doc.select_count("a", None) == 3
    assert doc.select_count("p", "class") == 1
    assert doc.select_html("p.a") == ['<p class="a">1</p>']
    assert doc.select_html("p.a", pretty=True)[0].strip().startswith("<p class=\"a\">")


def test_select_from_an_element_covers_its_descendants_only(doc):
    first = doc.select_first("div")
    assert [e.text for e in first.select("p")] == ["1", "2"]
    assert first.select_count("p") == 2
    # Matching still sees ancestors outside the element.
    assert [e.text for e in first.select("div p")] == ["1", "2"]


def test_root_is_never_selected_but_matches_root(doc):
    assert doc.select(":root") == []
    assert doc.root.matches(":root")
    assert doc.root.select_count("p") == doc.select_count("p")


def test_comments_can_be_selected(doc):
    tags = [e.tag for e in doc.select(":not(p)")]
    assert "comment" in tags
    comment = doc.select(":not(p)")[-1]
    assert comment.tag == "comment"
    assert comment.text == "" and comment.own_text is None and comment.attrs == {}
    assert comment.children == []
    assert comment.to_html() == "<!--c-->"


def test_matches_tests_the_element_in_context(doc):
    p = doc.select_first("p")
    assert p.matches("div > p")
    assert p.matches("#one p.a")
    assert not p.matches("div")


def test_selector_objects(doc):
    s = sorvane.Selector("div > p.a")
    assert s.source == "div > p.a"
    assert repr(s) == 'Selector("div > p.a")'
    assert doc.select_text(s) == doc.select_text("div > p.a") == ["1"]
    assert repr(sorvane.Selector('a[title="x\\y"]')) == 'Selector("a[title=\\"x\\\\y\\"]")'


@pytest.mark.parametrize("css", ["", "a >", "div[", "p,,", ":nope"])
def test_invalid_css(doc, css):
    with pytest.raises(ValueError) as info:
        doc.select(css)
    assert str(info.value).startswith("invalid CSS selector: ")
    with pytest.raises(ValueError):
        sorvane.Selector(css)


def test_wrong_selector_type_reports_the_union(doc):
    with pytest.raises(TypeError) as info:
        doc.select(5)
    text = str(info.value)
    assert text.startswith("failed to extract enum CssArg ('Compiled | Css')")
    assert "\n- variant Compiled (Compiled): TypeError: failed to extract field CssArg::Compiled.0, caused by" in text
    assert "'int' object is not an instance of 'str'" in text
    assert info.value.__notes__ == ["while processing 'selector'"]


def test_other_parameters_are_converted_before_css_is_compiled(doc):
    with pytest.raises(TypeError) as info:
        doc.select_attr("div[", 5)
    assert info.value.__notes__ == ["while processing 'name'"]
    with pytest.raises(TypeError) as info:
        doc.select_attr("p", "title", skip_missing=1)
    assert info.value.__notes__ == ["while processing 'skip_missing'"]


def test_selector_constructor_errors():
    with pytest.raises(TypeError) as info:
        sorvane.Selector(5)
    assert info.value.__notes__ == ["while processing 'css'"]
    with pytest.raises(TypeError):
        type("Sub", (sorvane.Selector,), {})


def test_signatures(doc):
    assert str(inspect.signature(doc.select_attr)) == "(selector, name, *, skip_missing=False)"
    assert str(inspect.signature(doc.select_count)) == "(selector, attr=None)"
    assert str(inspect.signature(sorvane.Selector)) == "(css)"


def test_binding_messages_name_the_class(doc):
    with pytest.raises(TypeError) as info:
        doc.select_count("a", "href", "x")
    assert str(info.value) == "Document.select_count() takes from 1 to 2 positional arguments but 3 were given"
    with pytest.raises(TypeError) as info:
        doc.root.select_count("a", attr2="x")
    assert str(info.value) == "Element.select_count() got an unexpected keyword argument 'attr2'"


@pytest.mark.parametrize(
    "css, shown",
    [
        ("p[title='a\"b']", "Selector(\"p[title='a\\\"b']\")"),
        ("p[title='a\\b']", "Selector(\"p[title='a\\\\b']\")"),
        ("p[title='\t']", "Selector(\"p[title='\\t']\")"),
        ("p[title='\u00a0']", "Selector(\"p[title='\\u{a0}']\")"),
        ("p[title='\u00e9']", "Selector(\"p[title='\u00e9']\")"),
        ("p[title='e\u0301']", "Selector(\"p[title='e\\u{301}']\")"),
    ],
)
def test_repr_uses_the_quoted_form(css, shown):
    assert repr(sorvane.Selector(css)) == shown
