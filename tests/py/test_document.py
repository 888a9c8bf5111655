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
